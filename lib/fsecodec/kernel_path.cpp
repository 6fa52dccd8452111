#include "kernel_path.h"

#include <algorithm>

namespace fsecodec {

namespace {

KernelPath bestSupportedPath() {
#if PPMC_X86_KERNELS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? KernelPath::AVX2 : KernelPath::PORTABLE;
#else
    return KernelPath::PORTABLE;
#endif
}

KernelPath activePath = bestSupportedPath();

}  // namespace

void limitKernelPath(KernelPath highest) { activePath = std::min(highest, bestSupportedPath()); }

KernelPath activeKernelPath() { return activePath; }

}  // namespace fsecodec
