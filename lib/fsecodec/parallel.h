// Work spread over threads. Every step of the codec that runs in parallel is
// cut into tasks whose results do not depend on which thread runs them or
// when, so the bytes are those of one thread whatever the count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "threads.h"

namespace fsecodec {

// The threads a step may use: the calling thread and count - 1 of the pool's
// helpers. A count of 1 never starts a thread.
struct Workers {
    platform::TaskPool* pool;
    unsigned count;
};

constexpr Workers ONE_THREAD{nullptr, 1};

// Samples per task for the steps done sample by sample or row by row: the
// task's part of the planes and pixels stays within the processor's
// second-level cache, and there are enough tasks to even out the threads.
constexpr size_t PARALLEL_BAND_SAMPLES = size_t(1) << 16;

// Images of fewer samples per plane than this are coded on one thread:
// handing out the work and faulting in fresh memory on several threads would
// cost more than it saves. (Measured on two cores in a fresh process: a
// 512 x 512 image coded 15-20% slower on two threads, a 1.05 megapixel one
// about 10% faster to compress and as fast to decompress.)
constexpr uint64_t MIN_PARALLEL_SAMPLES = uint64_t(1) << 20;

// The workers worth using on an image of `samples` pixels.
inline Workers workersForImage(uint64_t samples, Workers workers) {
    return samples < MIN_PARALLEL_SAMPLES ? ONE_THREAD : workers;
}

// Runs task(i, worker) for every i in [0, count), as platform::runTasks.
template <typename Task>
void runTasks(Workers workers, size_t count, const Task& task) {
    platform::runTasks(workers.pool, workers.count, count, task);
}

}  // namespace fsecodec
