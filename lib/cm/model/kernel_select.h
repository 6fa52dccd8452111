// Run-time choice of the mixer kernels. Every path gives the same bits. The
// 128-bit path runs wherever the library is built for x86-64, AArch64 or
// WebAssembly with SIMD128; on x86-64 the AVX2 and AVX-512 paths run where
// the processor has them; the portable path runs everywhere. Tests and
// benchmarks may hold the choice down to compare the paths.
#pragma once

#include <cstdint>

namespace cm {

// Ordered: a limit allows its own path and every path below it.
enum class KernelPath : uint8_t { PORTABLE, VEC128, AVX2, AVX512 };

// The path used from now on is the best one the processor supports, but no
// higher than highest. Without a call there is no limit; the programs never
// call it.
void limitKernelPath(KernelPath highest);

KernelPath activeKernelPath();

}  // namespace cm
