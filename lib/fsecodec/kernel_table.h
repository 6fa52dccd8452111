// The per-sample steps of the codec as one table per kernel path. Each path's
// table is the same loop templates (kernel_loops.h) compiled once for that
// path in its own file: kernels_portable.cpp, kernels_vec128.cpp (where the
// 128-bit layer exists, PLATFORM_VEC128) and kernels_avx2.cpp (x86-64 only).
// The steps' meaning is in their headers (colour.h, predict.h,
// residual_planes.h, ppm_planes.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vec128.h"

namespace fsecodec {

struct Kernels {
    // colourForwardSpan, colourInverseSpan.
    void (*colourForward)(uint16_t* const plane[3], size_t n, bool astro);
    void (*colourInverse)(uint16_t* const plane[3], size_t n, bool astro);
    // predict_plane, unpredict_plane (width and height at least 1).
    void (*predictPlane)(uint16_t* plane, uint32_t width, uint32_t height, bool astro);
    void (*unpredictPlane)(uint16_t* plane, uint32_t width, uint32_t height, bool astro);
    // zigzag_plane, unzigzag_plane.
    bool (*zigzagPlane)(uint16_t* plane, size_t n);
    void (*unzigzagPlane)(uint16_t* plane, size_t n);
    // The byte planes in place: low bytes over the start of the plane and, when
    // high is not nullptr, high bytes to high; and back.
    void (*packBytes)(uint16_t* plane, size_t n, uint8_t* high);
    void (*unpackBytes)(uint16_t* plane, size_t n, const uint8_t* high);
    // Interleaved RGB bytes to three planes of samples, and the samples' low
    // bytes back.
    void (*splitPixels)(const uint8_t* rgb, size_t count, uint16_t* r, uint16_t* g, uint16_t* b);
    void (*joinPixels)(const uint16_t* r, const uint16_t* g, const uint16_t* b, size_t count, uint8_t* rgb);
};

extern const Kernels PORTABLE_KERNELS;
#ifdef PLATFORM_VEC128
extern const Kernels VEC128_KERNELS;
#endif
#ifdef __x86_64__
extern const Kernels AVX2_KERNELS;
#endif

}  // namespace fsecodec
