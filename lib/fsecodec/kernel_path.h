// Run-time choice between the AVX2 kernels and their portable twins. Both give
// identical results; the limit exists so tests can compare them.
#pragma once

#include <cstdint>

#include "x86_kernels.h"

namespace fsecodec {

enum class KernelPath : uint8_t { PORTABLE, AVX2 };

// From now on the kernels are the best the processor supports, but no higher
// than `highest`. Until the first call there is no limit.
void limitKernelPath(KernelPath highest);
KernelPath activeKernelPath();

// What an AVX2 kernel call did (the samples or columns it covered) on the
// AVX2 path, and 0 on the portable path, whose loop then does them all.
// Builds for other processors have no AVX2 kernels: there the call is not
// compiled.
#if PPMC_X86_KERNELS
#define AVX2_DONE(call) (activeKernelPath() == KernelPath::AVX2 ? (call) : 0)
#else
#define AVX2_DONE(call) 0
#endif

}  // namespace fsecodec
