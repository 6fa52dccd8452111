// Work spread over threads. Every step of the codec that runs in parallel is
// cut into tasks whose results do not depend on which thread runs them or
// when, so the bytes are those of one thread whatever the count.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace fsecodec {

// More threads than this gain nothing on the images a container can hold.
constexpr unsigned MAX_THREADS = 64;

// Samples per task for the steps done sample by sample or row by row: the
// task's part of the planes and pixels stays within the processor's
// second-level cache, and there are enough tasks to even out the threads.
constexpr size_t PARALLEL_BAND_SAMPLES = size_t(1) << 16;

// Threads a call may use: `requested`, or when it is 0 the processors the
// calling process may run on (its affinity mask); between 1 and MAX_THREADS.
unsigned threadBudget(unsigned requested);

// Images of fewer samples per plane than this are coded on one thread:
// starting threads, handing out the work and faulting in fresh memory on
// both would cost more than it saves. (Measured on two cores in a fresh
// process: a 512 x 512 image coded 15-20% slower on two threads, a 1.05
// megapixel one about 10% faster to compress and as fast to decompress.)
constexpr uint64_t MIN_PARALLEL_SAMPLES = uint64_t(1) << 20;

// The threads worth using on an image of `samples` pixels out of `budget`.
inline unsigned threadsForImage(uint64_t samples, unsigned budget) {
    return samples < MIN_PARALLEL_SAMPLES ? 1 : budget;
}

// Runs task(i, worker) for every i in [0, count) on at most `threads`
// threads, the calling thread among them, and returns when all have run.
// worker (below `threads`) names the thread, for per-thread working memory.
// Tasks are handed out in increasing order. A thread that cannot be started
// leaves its share to the others.
template <typename Task>
void runTasks(unsigned threads, size_t count, const Task& task) {
    if (threads > count) threads = unsigned(count);
    if (threads <= 1) {
        for (size_t i = 0; i < count; i++) task(i, 0u);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&](unsigned worker) {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(i, worker);
    };
    std::thread helpers[MAX_THREADS - 1];
    unsigned started = 0;
    try {
        for (; started < threads - 1; started++) helpers[started] = std::thread(work, started + 1);
    } catch (...) {
        // Too few system resources for another thread: the ones running
        // share the work.
    }
    work(0u);
    for (unsigned t = 0; t < started; t++) helpers[t].join();
}

}  // namespace fsecodec
