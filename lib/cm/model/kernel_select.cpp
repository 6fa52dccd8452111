/*
 * Picks the mixer kernel path at run time from PATHS, listed best first with the processor
 * features each needs, capped by the limit limitKernelPath sets.
 */
#include "kernel_select.h"

#include "cpu_features.h"

namespace cm {

namespace {

using platform::CPU_AVX2;
using platform::CPU_AVX512;
using platform::CPU_VECTOR128;

// Best first. The AVX-512 kernels also use AVX2 (avx512_target.h).
constexpr platform::PathNeeds<KernelPath> PATHS[] = {{KernelPath::AVX512, CPU_AVX512 | CPU_AVX2},
                                                     {KernelPath::AVX2, CPU_AVX2},
                                                     {KernelPath::VEC128, CPU_VECTOR128},
                                                     {KernelPath::PORTABLE, 0}};

// Starts at the highest path, so there is no limit until limitKernelPath is called.
platform::PathLimit<KernelPath> highestAllowed{KernelPath::AVX512};

}  // namespace

// Relaxed order: the store orders no other memory.
void limitKernelPath(KernelPath highest) { highestAllowed.store(highest, std::memory_order_relaxed); }

KernelPath activeKernelPath() { return platform::choosePath(PATHS, highestAllowed); }

}  // namespace cm
