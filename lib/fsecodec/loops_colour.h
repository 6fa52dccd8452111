// The colour transforms' loops (colour.h), for kernel_loops.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loops_lanes.h"

namespace fsecodec {

namespace {

// The per-sample definitions, in 32-bit arithmetic with C's truncating
// division, for samples [from, n).
KERNEL_TARGET inline void forwardNormalSamples(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from,
                                               size_t n) {
    for (size_t i = from; i < n; i++) {
        // Samples are read as signed 16-bit values, so that 0xFFFF counts as -1 in the division.
        int32_t r = int16_t(p0[i]), g = int16_t(p1[i]), b = int16_t(p2[i]);
        // The differences are wrapped to 16 bits before the quarter is taken, so the inverse,
        // which sees only the stored differences, computes the same quarter.
        int32_t cb = int16_t(b - g);
        int32_t cr = int16_t(r - g);
        p1[i] = uint16_t(cb);
        p2[i] = uint16_t(cr);
        // For example, R = 10, G = 4, B = 1 give cb = -3, cr = 6 and trunc(3 / 4) = 0, so plane 0
        // is 4; a sum of -5 gives -1, not the floor -2.
        p0[i] = uint16_t(g + (cr + cb) / 4);
    }
}

KERNEL_TARGET inline void inverseNormalSamples(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from,
                                               size_t n) {
    for (size_t i = from; i < n; i++) {
        int32_t y = int16_t(p0[i]), cb = int16_t(p1[i]), cr = int16_t(p2[i]);
        // The same quarter as the forward step is subtracted, so G comes back exactly modulo
        // 65536: with y = 4, cb = -3, cr = 6 it gives g = 4, R = 10, B = 1.
        int32_t g = int16_t(y - (cb + cr) / 4);
        p0[i] = uint16_t(cr + g);
        p1[i] = uint16_t(g);
        p2[i] = uint16_t(cb + g);
    }
}

KERNEL_TARGET inline void forwardAstroSamples(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from,
                                              size_t n) {
    for (size_t i = from; i < n; i++) {
        uint16_t r = p0[i], g = p1[i], b = p2[i];
        // Plane 0 keeps R unchanged, which lets the inverse start from it.
        p1[i] = uint16_t(r - g);
        p2[i] = uint16_t(g - b);
    }
}

KERNEL_TARGET inline void inverseAstroSamples(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from,
                                              size_t n) {
    for (size_t i = from; i < n; i++) {
        // G = R - (R - G); p1 is overwritten only after both it and p0 have been read.
        uint16_t g = uint16_t(p0[i] - p1[i]);
        p1[i] = g;
        // B = G - (G - B), using the G just restored.
        p2[i] = uint16_t(g - p2[i]);
    }
}

// trunc((a + b) / 4) for signed 16-bit a, b without leaving 16 bits: the floor
// is taken piecewise, then raised by one for a negative sum with a remainder.
template <class L>
KERNEL_TARGET inline typename L::V quarterSumTrunc(typename L::V a, typename L::V b) {
    using V = typename L::V;
    // The low two bits of a and b are summed apart from the shifted parts, so nothing leaves 16
    // bits even for 32767 + 32767.
    const V lowBits = (a & 3) + (b & 3);
    // For a = -3, b = -2: a >> 2 and b >> 2 are both -1, lowBits = 1 + 2 = 3, and 3 >> 2 adds 0,
    // so floor = -2.
    const V floor = (a >> 2) + (b >> 2) + shiftRightLogical<L>(lowBits, 2);
    const V exact = (lowBits & 3) == 0;
    // The logical shift yields 1 only for a negative floor, and it is added only when the
    // remainder is non-zero; for -3 and -2 this gives -1, the truncated value of -5 / 4.
    return floor + (~exact & shiftRightLogical<L>(floor, 15));
}

template <class L>
KERNEL_TARGET void colourForward(uint16_t* const plane[3], size_t n, bool astro) {
    uint16_t *p0 = plane[0], *p1 = plane[1], *p2 = plane[2];
    size_t i = 0;
    if (astro) {
        if constexpr (L::VECTOR) {
            using V = typename L::V;
            // Handles only whole vectors; wrapping lane arithmetic matches the per-sample 16-bit
            // casts, so both parts give the same bytes.
            for (; i + L::LANES <= n; i += L::LANES) {
                const V r = loadLanes<V>(p0 + i), g = loadLanes<V>(p1 + i), b = loadLanes<V>(p2 + i);
                storeLanes(p1 + i, r - g);
                storeLanes(p2 + i, g - b);
            }
        }
        // Continues from i, so the per-sample loop transforms only the tail, or every sample on
        // the portable path.
        forwardAstroSamples(p0, p1, p2, i, n);
    } else {
        if constexpr (L::VECTOR) {
            using V = typename L::V;
            for (; i + L::LANES <= n; i += L::LANES) {
                const V r = loadLanes<V>(p0 + i), g = loadLanes<V>(p1 + i), b = loadLanes<V>(p2 + i);
                const V cb = b - g, cr = r - g;
                // All three planes are loaded before any store, so plane 0's new value cannot feed
                // the differences.
                storeLanes(p0 + i, g + quarterSumTrunc<L>(cr, cb));
                storeLanes(p1 + i, cb);
                storeLanes(p2 + i, cr);
            }
        }
        forwardNormalSamples(p0, p1, p2, i, n);
    }
}

template <class L>
KERNEL_TARGET void colourInverse(uint16_t* const plane[3], size_t n, bool astro) {
    uint16_t *p0 = plane[0], *p1 = plane[1], *p2 = plane[2];
    size_t i = 0;
    if (astro) {
        if constexpr (L::VECTOR) {
            using V = typename L::V;
            for (; i + L::LANES <= n; i += L::LANES) {
                const V r = loadLanes<V>(p0 + i), rg = loadLanes<V>(p1 + i), gb = loadLanes<V>(p2 + i);
                const V g = r - rg;
                storeLanes(p1 + i, g);
                storeLanes(p2 + i, g - gb);
            }
        }
        inverseAstroSamples(p0, p1, p2, i, n);
    } else {
        if constexpr (L::VECTOR) {
            using V = typename L::V;
            for (; i + L::LANES <= n; i += L::LANES) {
                const V y = loadLanes<V>(p0 + i), cb = loadLanes<V>(p1 + i), cr = loadLanes<V>(p2 + i);
                // The arguments to quarterSumTrunc are the stored differences, so the quarter
                // matches the forward step.
                const V g = y - quarterSumTrunc<L>(cb, cr);
                storeLanes(p0 + i, cr + g);
                storeLanes(p1 + i, g);
                storeLanes(p2 + i, cb + g);
            }
        }
        inverseNormalSamples(p0, p1, p2, i, n);
    }
}

}  // namespace

}  // namespace fsecodec
