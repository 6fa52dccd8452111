#include "kernel_select.h"

namespace {
bool scalarForced = false;
}

bool avx2Supported() {
    // The check also covers the operating system saving the vector registers.
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return supported;
}

void forceScalarKernels(bool force) { scalarForced = force; }

bool useAvx2Kernels() { return !scalarForced && avx2Supported(); }
