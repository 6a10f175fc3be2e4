#include "imageprcess/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace ImageHelper {

namespace {

// Below this much work a band is not worth a thread.
constexpr long long kMinWorkPerThread = 1 << 20;
constexpr unsigned kMaxWorkers = 8;

// Set by ScopedWorkerCount; 0 when the machine's count holds.
std::atomic<int> forcedWorkers{0};

// The cores this process may run on (taskset and cgroups narrow them).
int machineWorkers()
{
    static const int count = [] {
        unsigned cores = std::thread::hardware_concurrency();
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            cores = static_cast<unsigned>(CPU_COUNT(&allowed));
        return static_cast<int>(std::clamp(cores, 1u, kMaxWorkers));
    }();
    return count;
}

// True on a thread while it works for the pool (a worker, or the caller as
// slot 0): work started from there runs on that thread alone instead of
// waiting for the pool it occupies.
thread_local bool insidePool = false;

// The process's worker threads, started on first use and kept until exit.
// One job runs at a time; the caller works on it too, as slot 0.
class WorkerPool {
public:
    static WorkerPool& instance()
    {
        static WorkerPool pool;
        return pool;
    }

    // Calls task(index, slot) for every index in [0, count) on `threads`
    // threads; false when the pool is busy with another caller's job.
    bool run(int count, int threads, const std::function<void(int, int)>& task)
    {
        std::unique_lock<std::mutex> job(jobMutex, std::try_to_lock);
        if (!job.owns_lock())
            return false;
        startWorkers(threads - 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = &task;
            total = count;
            next.store(0);
            helpers = threads - 1;
            busy = helpers;
            ++generation;
        }
        wake.notify_all();
        insidePool = true;
        work(0);
        insidePool = false;
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return busy == 0; });
        current = nullptr;
        return true;
    }

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : workers)
            t.join();
    }

private:
    WorkerPool() = default;

    void startWorkers(int wanted)
    {
        while (static_cast<int>(workers.size()) < wanted) {
            const int slot = static_cast<int>(workers.size()) + 1;
            workers.emplace_back([this, slot] { loop(slot); });
        }
    }

    void work(int slot)
    {
        for (int i = next.fetch_add(1); i < total; i = next.fetch_add(1))
            (*current)(i, slot);
    }

    void loop(int slot)
    {
        insidePool = true;
        unsigned long long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || (generation != seen && slot <= helpers); });
                if (stopping)
                    return;
                seen = generation;
            }
            work(slot);
            std::lock_guard<std::mutex> lock(mutex);
            if (--busy == 0)
                done.notify_one();
        }
    }

    std::mutex jobMutex; // held by the caller whose job runs
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> workers;
    const std::function<void(int, int)>* current = nullptr;
    int total = 0;
    std::atomic<int> next{0};
    int helpers = 0; // workers with a slot up to this take part in the job
    int busy = 0;    // of those, the ones not finished
    unsigned long long generation = 0;
    bool stopping = false;
};

// Runs task over [0, count) on up to `threads` threads.
void runTasks(int count, int threads, const std::function<void(int, int)>& task)
{
    threads = std::min(threads, count);
    if (threads > 1 && !insidePool && WorkerPool::instance().run(count, threads, task))
        return;
    for (int i = 0; i < count; ++i)
        task(i, 0);
}

} // namespace

int WorkerCount()
{
    const int forced = forcedWorkers.load();
    return forced > 0 ? forced : machineWorkers();
}

int BandCount(int count, long long costPerItem)
{
    if (count <= 0)
        return 0;
    const long long total = static_cast<long long>(count) * std::max(1LL, costPerItem);
    const long long byWork = forcedWorkers.load() > 0 ? WorkerCount() : total / kMinWorkPerThread;
    return static_cast<int>(std::max(1LL, std::min<long long>({WorkerCount(), byWork, count})));
}

void ParallelBands(int count, long long costPerItem,
                   const std::function<void(int begin, int end, int band)>& work)
{
    const int bands = BandCount(count, costPerItem);
    if (bands == 0)
        return;
    auto bound = [&](int band) { return static_cast<int>(static_cast<long long>(count) * band / bands); };
    runTasks(bands, bands, [&](int band, int) { work(bound(band), bound(band + 1), band); });
}

void ParallelBands(int count, long long costPerItem, const std::function<void(int begin, int end)>& work)
{
    ParallelBands(count, costPerItem, [&](int begin, int end, int) { work(begin, end); });
}

void ParallelTasks(int count, const std::function<void(int index, int worker)>& work)
{
    if (count > 0)
        runTasks(count, WorkerCount(), work);
}

ScopedWorkerCount::ScopedWorkerCount(int threads)
    : previous(forcedWorkers.exchange(std::clamp(threads, 1, static_cast<int>(kMaxWorkers))))
{
}

ScopedWorkerCount::~ScopedWorkerCount()
{
    forcedWorkers.store(previous);
}

} // namespace ImageHelper
