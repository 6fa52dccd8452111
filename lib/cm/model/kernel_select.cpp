#include "kernel_select.h"

#include <atomic>

#include "x86_kernels.h"

namespace cm {

namespace {

// The one setting shared by every coder in the process; tests and benchmarks
// change it while no coder runs. Atomic, so that coders in other threads
// reading it is never a data race.
std::atomic<KernelPath> highestAllowed{KernelPath::AVX512};

// The checks also cover the operating system saving the vector registers.
bool avx2Supported() {
#if PPMC_X86_KERNELS
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return supported;
#else
    return false;
#endif
}

// The subsets the AVX-512 kernels are compiled for (avx512_target.h).
bool avx512Supported() {
#if PPMC_X86_KERNELS
    static const bool supported =
        (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2"));
    return supported;
#else
    return false;
#endif
}

}  // namespace

void limitKernelPath(KernelPath highest) { highestAllowed.store(highest, std::memory_order_relaxed); }

KernelPath activeKernelPath() {
    const KernelPath highest = highestAllowed.load(std::memory_order_relaxed);
    if (highest >= KernelPath::AVX512 && avx512Supported()) return KernelPath::AVX512;
    if (highest >= KernelPath::AVX2 && avx2Supported()) return KernelPath::AVX2;
    return KernelPath::PORTABLE;
}

}  // namespace cm
