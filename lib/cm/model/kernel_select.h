// Run-time choice of the mixer kernels. Every path gives the same bits; the
// portable one exists for processors without AVX2, the AVX2 one for those
// without AVX-512, and tests and benchmarks may hold the choice down to
// compare the paths.
#pragma once

#include <cstdint>

namespace cm {

enum class KernelPath : uint8_t { PORTABLE, AVX2, AVX512 };

// The path used from now on is the best one the processor supports, but no
// higher than highest. Without a call there is no limit; the programs never
// call it.
void limitKernelPath(KernelPath highest);

KernelPath activeKernelPath();

}  // namespace cm
