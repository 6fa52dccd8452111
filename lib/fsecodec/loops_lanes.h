// Loads, stores and the comparisons of compiler vectors, for the loops of
// kernel_loops.h (which defines KERNEL_TARGET first). The vectors' own
// operators give the lane arithmetic; a comparison gives -1 in the lanes where
// it holds, and the conditional operator selects lane by lane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vec128.h"

namespace fsecodec {

namespace {

// At any alignment.
template <class V>
KERNEL_TARGET inline V loadLanes(const void* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
KERNEL_TARGET inline void storeLanes(void* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

template <class V>
KERNEL_TARGET inline V minLanes(V a, V b) {
    return a < b ? a : b;
}

template <class V>
KERNEL_TARGET inline V maxLanes(V a, V b) {
    return a < b ? b : a;
}

// A logical shift right of signed lanes.
template <class L>
KERNEL_TARGET inline typename L::V shiftRightLogical(typename L::V v, int bits) {
    return typename L::V(typename L::U(v) >> bits);
}

#ifdef PLATFORM_VEC128
// Eight lanes, the row group of the vector restoring loop on every vector path.
struct Lanes8 {
    using V = platform::I16x8;
    using U = platform::U16x8;
    static constexpr uint32_t LANES = 8;
};
#endif

}  // namespace

}  // namespace fsecodec
