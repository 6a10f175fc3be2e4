#include "imageprcess/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ImageHelper {

namespace {
// Below this much work a band is not worth a thread.
constexpr long long kMinWorkPerThread = 1 << 20;
}

int WorkerCount()
{
    static const int count = [] {
        unsigned n = std::thread::hardware_concurrency();
        return static_cast<int>(std::clamp(n, 1u, 8u));
    }();
    return count;
}

void ParallelBands(int count, long long costPerItem,
                   const std::function<void(int begin, int end)>& work)
{
    if (count <= 0)
        return;
    long long total = static_cast<long long>(count) * std::max(1LL, costPerItem);
    int threads = static_cast<int>(std::min<long long>(WorkerCount(), total / kMinWorkPerThread));
    threads = std::min(threads, count);
    if (threads <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    int step = (count + threads - 1) / threads;
    for (int t = 1; t < threads; ++t) {
        int begin = t * step;
        int end = std::min(count, begin + step);
        if (begin < end)
            pool.emplace_back(work, begin, end);
    }
    work(0, std::min(count, step));
    for (auto& th : pool)
        th.join();
}

void ParallelTasks(int count, const std::function<void(int index, int worker)>& work)
{
    if (count <= 0)
        return;
    int threads = std::min(WorkerCount(), count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            work(i, 0);
        return;
    }
    std::atomic<int> next{0};
    auto loop = [&](int worker) {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i, worker);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(loop, t);
    loop(0);
    for (auto& th : pool)
        th.join();
}

} // namespace ImageHelper
