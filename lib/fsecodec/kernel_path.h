// Run-time choice between the AVX2 kernels and their portable twins. Both give
// identical results; the limit exists so tests can compare them.
#pragma once

#include <cstdint>

namespace fsecodec {

enum class KernelPath : uint8_t { PORTABLE, AVX2 };

// From now on the kernels are the best the processor supports, but no higher
// than `highest`. Until the first call there is no limit.
void limitKernelPath(KernelPath highest);
KernelPath activeKernelPath();

}  // namespace fsecodec
