// Spreads independent row bands of an image over the process's worker
// threads. The bands depend only on the item count, the cost per item and
// the number of workers, never on timing, and each band is one call: sums
// made per band and added up in band order come out the same on any run.
#pragma once

#include <functional>

namespace ImageHelper {

// Number of worker threads used for large images (at least 1).
int WorkerCount();

// Number of bands ParallelBands cuts `count` items of `costPerItem` into:
// one when the work is too small to be worth a thread.
int BandCount(int count, long long costPerItem);

// Calls work(begin, end, band) for the BandCount(count, costPerItem)
// consecutive bands covering [0, count), band 0 first in the list, in
// parallel; returns when all are done. Every item is handled exactly once.
void ParallelBands(int count, long long costPerItem,
                   const std::function<void(int begin, int end, int band)>& work);
void ParallelBands(int count, long long costPerItem,
                   const std::function<void(int begin, int end)>& work);

// Calls work(index, worker) for every index in [0, count); worker is the
// thread's slot in 0..WorkerCount()-1, for per-thread scratch buffers.
void ParallelTasks(int count, const std::function<void(int index, int worker)>& work);

// While alive, the workers are `threads` and any work, however small, is cut
// into that many bands: lets a test compare one band with many on small images.
class ScopedWorkerCount {
public:
    explicit ScopedWorkerCount(int threads);
    ~ScopedWorkerCount();
    ScopedWorkerCount(const ScopedWorkerCount&) = delete;
    ScopedWorkerCount& operator=(const ScopedWorkerCount&) = delete;

private:
    int previous;
};

} // namespace ImageHelper
