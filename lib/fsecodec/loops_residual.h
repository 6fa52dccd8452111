// The loops between residuals and byte planes (residual_planes.h), for
// kernel_loops.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loops_lanes.h"

namespace fsecodec {

namespace {

KERNEL_TARGET inline uint16_t zigzag(uint16_t sample) {
    int32_t v = int16_t(sample);
    return uint16_t((2 * v) ^ (v >> 31));
}

KERNEL_TARGET inline uint16_t unzigzag(uint16_t z) { return uint16_t((int16_t(z) >> 1) ^ -(z & 1)); }

template <class L>
KERNEL_TARGET bool zigzagPlane(uint16_t* plane, size_t n) {
    uint16_t seen = 0;
    size_t i = 0;
    if constexpr (L::VECTOR) {
        using V = typename L::V;
        V all = {};
        for (; i + L::LANES <= n; i += L::LANES) {
            const V v = loadLanes<V>(plane + i);
            const V z = V(typename L::U(v) << 1) ^ (v >> 15);
            all |= z;
            storeLanes(plane + i, z);
        }
        for (size_t k = 0; k < L::LANES; k++) seen |= uint16_t(all[k]);
    }
    for (; i < n; i++) {
        plane[i] = zigzag(plane[i]);
        seen |= plane[i];
    }
    return seen > 0xFF;
}

template <class L>
KERNEL_TARGET void unzigzagPlane(uint16_t* plane, size_t n) {
    size_t i = 0;
    if constexpr (L::VECTOR) {
        using V = typename L::V;
        for (; i + L::LANES <= n; i += L::LANES) {
            const V z = loadLanes<V>(plane + i);
            storeLanes(plane + i, (z >> 1) ^ -(z & 1));
        }
    }
    for (; i < n; i++) plane[i] = unzigzag(plane[i]);
}

// Writes low bytes over the start of the plane (each block is loaded before
// its bytes land at half its offset), high bytes to `high` when given.
template <class L>
KERNEL_TARGET void packBytes(uint16_t* plane, size_t n, uint8_t* high) {
    uint8_t* low = reinterpret_cast<uint8_t*>(plane);
    size_t i = 0;
    if constexpr (L::VECTOR) {
        using V = typename L::V;
        constexpr size_t STEP = 2 * L::LANES;
        for (; i + STEP <= n; i += STEP) {
            const V a = loadLanes<V>(plane + i), b = loadLanes<V>(plane + i + L::LANES);
            if (high != nullptr) storeLanes(high + i, L::highBytes(a, b));
            storeLanes(low + i, L::lowBytes(a, b));
        }
    }
    for (; i < n; i++) {
        uint16_t z = plane[i];
        if (high != nullptr) high[i] = uint8_t(z >> 8);
        low[i] = uint8_t(z);
    }
}

// Widens bytes back to samples from the end of the plane towards its start,
// so no byte is overwritten before it has been read: the samples past the
// last whole vector first, then the vectors.
template <class L>
KERNEL_TARGET void unpackBytes(uint16_t* plane, size_t n, const uint8_t* high) {
    const uint8_t* low = reinterpret_cast<const uint8_t*>(plane);
    size_t vectorEnd = 0;
    if constexpr (L::VECTOR) vectorEnd = n - n % L::LANES;
    for (size_t i = n; i > vectorEnd; i--)
        plane[i - 1] = uint16_t((high != nullptr ? high[i - 1] << 8 : 0) | low[i - 1]);
    if constexpr (L::VECTOR) {
        using V = typename L::V;
        for (size_t i = vectorEnd; i >= L::LANES;) {
            i -= L::LANES;
            V v = L::widenBytes(low + i);
            if (high != nullptr) v |= V(typename L::U(L::widenBytes(high + i)) << 8);
            storeLanes(plane + i, v);
        }
    }
}

}  // namespace

}  // namespace fsecodec
