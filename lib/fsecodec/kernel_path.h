// Run-time choice of the kernels behind the codec's per-sample steps. Every
// path gives the same bytes. The 128-bit path runs wherever the library is
// built for x86-64, AArch64 or WebAssembly with SIMD128; on x86-64 the AVX2
// path runs where the processor has it; the portable path runs everywhere.
// Tests and benchmarks may hold the choice down to compare the paths.
#pragma once

#include <cstdint>

#include "kernel_table.h"

namespace fsecodec {

// Ordered: a limit allows its own path and every path below it.
enum class KernelPath : uint8_t { PORTABLE, VEC128, AVX2 };

// From now on the kernels are the best the processor supports, but no higher
// than `highest`. Until the first call there is no limit; the programs never
// call it.
void limitKernelPath(KernelPath highest);
KernelPath activeKernelPath();

// The steps of the active path.
const Kernels& activeKernels();

}  // namespace fsecodec
