// The fused AVX2 mixer steps, reachable from tests compiled without AVX2.
// Call them only when avx2Available().
#pragma once

#include <cstdint>

// Whether the processor runs the AVX2 kernels. Lifts any limit a test set
// with limitKernelPath.
bool avx2Available();

void probeAvx2DotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                            int32_t* out);
void probeAvx2TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                              const int32_t* err);
