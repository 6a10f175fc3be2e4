// Spreads independent row bands of an image over a few threads.
#pragma once

#include <functional>

namespace ImageHelper {

// Number of worker threads used for large images (at least 1).
int WorkerCount();

// Calls work(begin, end) for consecutive bands covering [0, count).
// Bands run in parallel when count * costPerItem is large enough; every item
// is handled exactly once, so results that are computed per item stay
// bit-identical to a single-threaded run.
void ParallelBands(int count, long long costPerItem,
                   const std::function<void(int begin, int end)>& work);

// Calls work(index, worker) for every index in [0, count); worker is the
// thread's slot in 0..WorkerCount()-1, for per-thread scratch buffers.
void ParallelTasks(int count, const std::function<void(int index, int worker)>& work);

} // namespace ImageHelper
