#include "kernel_select.h"

namespace cm {

namespace {

KernelPath highestAllowed = KernelPath::AVX2;

bool avx2Supported() {
    // The check also covers the operating system saving the vector registers.
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return supported;
}

}  // namespace

void limitKernelPath(KernelPath highest) { highestAllowed = highest; }

KernelPath activeKernelPath() {
    if (highestAllowed >= KernelPath::AVX2 && avx2Supported()) return KernelPath::AVX2;
    return KernelPath::PORTABLE;
}

}  // namespace cm
