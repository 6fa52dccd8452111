// The loops between interleaved RGB pixels and planes of samples
// (ppm_planes.h), for kernel_loops.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loops_lanes.h"

namespace fsecodec {

namespace {

template <class L>
KERNEL_TARGET void splitPixels(const uint8_t* rgb, size_t count, uint16_t* r, uint16_t* g, uint16_t* b) {
    size_t i = 0;
    // Lanes take PIXELS pixels at a time, 3 * i bytes in; for 40 pixels on the 32-pixel lanes, one
    // block runs and the loop below does the last 8.
    if constexpr (L::VECTOR)
        for (; i + L::PIXELS <= count; i += L::PIXELS) L::splitPixels(rgb + 3 * i, r + i, g + i, b + i);
    for (; i < count; i++) {
        // Each byte is zero-extended into a 16-bit sample.
        r[i] = rgb[3 * i];
        g[i] = rgb[3 * i + 1];
        b[i] = rgb[3 * i + 2];
    }
}

template <class L>
KERNEL_TARGET void joinPixels(const uint16_t* r, const uint16_t* g, const uint16_t* b, size_t count,
                              uint8_t* rgb) {
    size_t i = 0;
    if constexpr (L::VECTOR)
        for (; i + L::PIXELS <= count; i += L::PIXELS) L::joinPixels(r + i, g + i, b + i, rgb + 3 * i);
    // Continues from i, so only the pixels left after the whole blocks are done here.
    for (; i < count; i++) {
        // Only each sample's low byte is written, the same as the vector joins, which mask or take
        // the low bytes.
        rgb[3 * i] = uint8_t(r[i]);
        rgb[3 * i + 1] = uint8_t(g[i]);
        rgb[3 * i + 2] = uint8_t(b[i]);
    }
}

}  // namespace

}  // namespace fsecodec
