#include "kernel_path.h"

#include "cpu_features.h"

namespace fsecodec {

namespace {

constexpr platform::PathNeeds<KernelPath> PATHS[] = {{KernelPath::AVX2, platform::CPU_AVX2},
                                                     {KernelPath::PORTABLE, 0}};

platform::PathLimit<KernelPath> highestAllowed{KernelPath::AVX2};

}  // namespace

void limitKernelPath(KernelPath highest) { highestAllowed.store(highest, std::memory_order_relaxed); }

KernelPath activeKernelPath() { return platform::choosePath(PATHS, highestAllowed); }

}  // namespace fsecodec
