/*
 * Chooses the kernel table at run time: platform::choosePath takes the best entry of PATHS that
 * the processor supports and the current limit allows, and activeKernels maps that path to its
 * compiled table.
 */
#include "kernel_path.h"

#include "cpu_features.h"

namespace fsecodec {

namespace {

using platform::CPU_AVX2;
using platform::CPU_VECTOR128;

// Best first.
constexpr platform::PathNeeds<KernelPath> PATHS[] = {
    {KernelPath::AVX2, CPU_AVX2}, {KernelPath::VEC128, CPU_VECTOR128}, {KernelPath::PORTABLE, 0}};

// Starts at the top path, so no limit applies until limitKernelPath is called.
platform::PathLimit<KernelPath> highestAllowed{KernelPath::AVX2};

}  // namespace

void limitKernelPath(KernelPath highest) { highestAllowed.store(highest, std::memory_order_relaxed); }

// The path is chosen again on every call, so a later limit affects every later call.
KernelPath activeKernelPath() { return platform::choosePath(PATHS, highestAllowed); }

const Kernels& activeKernels() {
    switch (activeKernelPath()) {
#ifdef __x86_64__
        case KernelPath::AVX2:
            return AVX2_KERNELS;
#endif
#ifdef PLATFORM_VEC128
        case KernelPath::VEC128:
            return VEC128_KERNELS;
#endif
        // Covers PORTABLE and any path whose table is not compiled for this target.
        default:
            return PORTABLE_KERNELS;
    }
}

}  // namespace fsecodec
