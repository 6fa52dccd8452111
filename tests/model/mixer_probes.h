// The kernel paths this processor runs, for tests that repeat themselves on
// each, and the fused vector mixer steps, reachable from tests compiled
// without AVX2 or AVX-512. Call a probe only when its path is available; each
// exists only on the targets that have its path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel_select.h"
#include "vec128.h"

// Whether the processor runs path. Lifts any limit a test set with
// limitKernelPath.
bool pathAvailable(cm::KernelPath path);
// Every path the processor runs, best first.
std::vector<cm::KernelPath> availablePaths();
// Every path, best first, whether this processor runs it or not.
std::vector<cm::KernelPath> allPaths();
// "Avx512", "Avx2", "Vec128" or "Portable", for test names.
std::string pathName(cm::KernelPath path);

// The text cmtrace prints for the channel-swapped image (image_codec.h),
// coded on path; empty when the model cannot be allocated.
std::string traceOnPath(cm::KernelPath path, const uint8_t* image, uint32_t width, uint32_t height);

#ifdef PLATFORM_VEC128
void probeVec128DotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                              int32_t* out);
void probeVec128TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                const int32_t* err);
#endif
#ifdef __x86_64__
void probeAvx2DotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                            int32_t* out);
void probeAvx2TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                              const int32_t* err);
void probeAvx512DotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                              int32_t* out);
// The AVX-512 mixer's squash of eight first-stage results at once.
void probeAvx512Squash(const int32_t* d, int32_t* out);
void probeAvx512TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                const int32_t* err);
#endif
