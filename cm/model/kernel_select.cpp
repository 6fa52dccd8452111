#include "kernel_select.h"

#include <atomic>

namespace cm {

namespace {

// The one setting shared by every coder in the process; tests and benchmarks
// change it while no coder runs. Atomic, so that coders in other threads
// reading it is never a data race.
std::atomic<KernelPath> highestAllowed{KernelPath::AVX2};

bool avx2Supported() {
    // The check also covers the operating system saving the vector registers.
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return supported;
}

}  // namespace

void limitKernelPath(KernelPath highest) { highestAllowed.store(highest, std::memory_order_relaxed); }

KernelPath activeKernelPath() {
    if (highestAllowed.load(std::memory_order_relaxed) >= KernelPath::AVX2 && avx2Supported())
        return KernelPath::AVX2;
    return KernelPath::PORTABLE;
}

}  // namespace cm
