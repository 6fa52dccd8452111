// The fused AVX2 mixer steps, reachable from tests compiled without AVX2.
// Call only when avx2Supported().
#pragma once

#include <cstdint>

void probeAvx2DotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                            int32_t* out);
void probeAvx2TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                              const int32_t* err);
