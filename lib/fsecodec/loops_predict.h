// The spatial prediction's loops (predict.h), for kernel_loops.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loops_lanes.h"

namespace fsecodec {

namespace {

KERNEL_TARGET inline int32_t medianEdge(int32_t w, int32_t n, int32_t nw) {
    int32_t lo = w < n ? w : n;
    int32_t hi = w < n ? n : w;
    int32_t p = w + n - nw;
    return p < lo ? lo : (p > hi ? hi : p);
}

KERNEL_TARGET inline int32_t halfSumTrunc(int32_t w, int32_t n) { return (n + w) / 2; }

// The median edge detector in 16-bit lanes. Where NW lies strictly between
// min(W, N) and max(W, N) the gradient W + N - NW also does, so its wrapped
// 16-bit value is exact; the other cases select min or max directly.
template <class V>
KERNEL_TARGET inline V medianEdgeLanes(V w, V n, V nw) {
    const V lo = minLanes(w, n), hi = maxLanes(w, n);
    const V gradient = w + n - nw;
    const V inner = nw > lo ? gradient : hi;
    return hi > nw ? inner : lo;
}

// trunc((N + W) / 2) in 16-bit lanes: the overflow-free floor average, raised
// by one where the sum is negative and odd.
template <class L>
KERNEL_TARGET inline typename L::V halfSumTruncLanes(typename L::V w, typename L::V n) {
    using V = typename L::V;
    const V oddBits = w ^ n;
    const V floor = (w & n) + (oddBits >> 1);
    return floor + (shiftRightLogical<L>(floor, 15) & oddBits);
}

// Interior of row r (r >= 1), columns cEnd - 1 down to 1. Right to left, so
// every neighbour read still holds its input value.
KERNEL_TARGET inline void predictRowSamples(uint16_t* row, const uint16_t* up, uint32_t cEnd, bool astro) {
    for (uint32_t c = cEnd - 1; c >= 1; c--) {
        int32_t w = int16_t(row[c - 1]), n = int16_t(up[c]), nw = int16_t(up[c - 1]);
        int32_t p = astro ? halfSumTrunc(w, n) : medianEdge(w, n, nw);
        row[c] = uint16_t(row[c] - p);
    }
}

// The same in vectors from the right end; returns the column below which the
// per-sample loop finishes the row.
template <class L>
KERNEL_TARGET uint32_t predictRowLanes(uint16_t* row, const uint16_t* up, uint32_t width, bool astro) {
    using V = typename L::V;
    uint32_t c = width;
    while (c >= 1 + L::LANES) {
        c -= L::LANES;
        const V x = loadLanes<V>(row + c), w = loadLanes<V>(row + c - 1), n = loadLanes<V>(up + c);
        const V p = astro ? halfSumTruncLanes<L>(w, n) : medianEdgeLanes(w, n, loadLanes<V>(up + c - 1));
        storeLanes(row + c, x - p);
    }
    return c;
}

template <class L>
KERNEL_TARGET uint32_t differenceRowLanes(uint16_t* row, uint32_t width) {
    using V = typename L::V;
    uint32_t c = width;
    while (c >= 1 + L::LANES) {
        c -= L::LANES;
        storeLanes(row + c, loadLanes<V>(row + c) - loadLanes<V>(row + c - 1));
    }
    return c;
}

template <class L>
KERNEL_TARGET void predictPlane(uint16_t* plane, uint32_t width, uint32_t height, bool astro) {
    for (uint32_t r = height - 1; r >= 1; r--) {
        uint16_t* row = plane + size_t(r) * width;
        uint32_t cEnd = width;
        if constexpr (L::VECTOR) cEnd = predictRowLanes<L>(row, row - width, width, astro);
        predictRowSamples(row, row - width, cEnd, astro);
    }
    for (uint32_t r = height - 1; r >= 1; r--) {
        size_t i = size_t(r) * width;
        plane[i] = uint16_t(plane[i] - plane[i - width]);
    }
    uint32_t cEnd = width;
    if constexpr (L::VECTOR) cEnd = differenceRowLanes<L>(plane, width);
    for (uint32_t c = cEnd - 1; c >= 1; c--) plane[c] = uint16_t(plane[c] - plane[c - 1]);
}

// Restoring is serial along a row: each sample needs its left neighbour.
// Rows are therefore restored in groups, row k of a group running k columns
// behind row k - 1, so the group's rows form independent chains that the
// processor overlaps. The values a row needs from the row above are still in
// registers: cur is a row's latest restored sample, prev the one before it.
constexpr uint32_t RESTORE_GROUP_ROWS = 4;

// Image data makes these comparisons unpredictable; conditional moves keep
// mispredicted branches out of the serial chain.
KERNEL_TARGET inline int32_t select(bool condition, int32_t ifTrue, int32_t ifFalse) {
    return __builtin_expect_with_probability(condition, true, 0.5) ? ifTrue : ifFalse;
}

// e + P as the low 16 bits, sign-extended. The median edge predictor is
// median(W, N, W + N - NW); adding e to all three and ordering the two that
// differ only by N - NW leaves one max and one min after W is known.
template <bool ASTRO>
KERNEL_TARGET inline int32_t restoreSample(int32_t e, int32_t w, int32_t n, int32_t nw) {
    if (ASTRO) return int16_t(e + halfSumTrunc(w, n));
    int32_t d = n - nw;
    int32_t down = select(d < 0, d, 0);
    int32_t low = w + (e + down);
    int32_t high = w + (e + (d - down));
    int32_t mid = n + e;
    int32_t x = select(mid > low, mid, low);
    return int16_t(select(x < high, x, high));
}

template <uint32_t K>
struct RowGroup {
    uint16_t* row[K];
    const uint16_t* above;  // the restored row over the group
    int32_t cur[K];
    int32_t prev[K];
};

// Row k restores column t - k; rows ahead are visited first so that each
// row reads the values its upper neighbour had after the previous step.
template <bool ASTRO, uint32_t K, bool CHECKED>
KERNEL_TARGET inline void restoreStep(RowGroup<K>* g, uint32_t width, uint32_t t) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < K; i++) {
        uint32_t j = K - 1 - i;
        if (CHECKED && (t <= j || t - j >= width)) continue;
        uint32_t c = t - j;
        int32_t n = j == 0 ? int16_t(g->above[c]) : g->cur[j - 1];
        int32_t nw = j == 0 ? int16_t(g->above[c - 1]) : g->prev[j - 1];
        int32_t x = restoreSample<ASTRO>(int16_t(g->row[j][c]), g->cur[j], n, nw);
        g->row[j][c] = uint16_t(x);
        g->prev[j] = g->cur[j];
        g->cur[j] = x;
    }
}

// Restores the interior of rows firstRow .. firstRow + K - 1 (firstRow >= 1),
// whose first column is already restored.
template <bool ASTRO, uint32_t K>
KERNEL_TARGET void restoreRows(uint16_t* plane, uint32_t width, uint32_t firstRow) {
    RowGroup<K> g;
    for (uint32_t j = 0; j < K; j++) {
        g.row[j] = plane + size_t(firstRow + j) * width;
        g.cur[j] = int16_t(g.row[j][0]);
        g.prev[j] = 0;
    }
    g.above = g.row[0] - width;
    uint32_t lastStep = width + K - 2;
    uint32_t t = 1;
    for (; t < K && t <= lastStep; t++) restoreStep<ASTRO, K, true>(&g, width, t);
    for (; t < width; t++) restoreStep<ASTRO, K, false>(&g, width, t);
    for (; t <= lastStep; t++) restoreStep<ASTRO, K, true>(&g, width, t);
}

#ifdef PLATFORM_VEC128
// The vector paths restore eight rows at once in the lanes of one 128-bit
// vector, lane j running j columns behind lane j - 1 (the same stagger as
// above). Each lane's N and NW are then the neighbouring lane's two latest
// values, and a block of eight steps reads and writes its samples with one
// 8 x 8 transpose of staggered row loads each way.
constexpr uint32_t VECTOR_GROUP_ROWS = Lanes8::LANES;

KERNEL_TARGET inline void transpose8x8(platform::I16x8 v[8]) {
    using platform::I16x8;
    using platform::I32x4;
    using I64x2 = int64_t __attribute__((vector_size(16)));
    I16x8 a[8];
    for (int k = 0; k < 4; k++) {
        a[2 * k] = __builtin_shufflevector(v[2 * k], v[2 * k + 1], 0, 8, 1, 9, 2, 10, 3, 11);
        a[2 * k + 1] = __builtin_shufflevector(v[2 * k], v[2 * k + 1], 4, 12, 5, 13, 6, 14, 7, 15);
    }
    I32x4 b[8];
    for (int k = 0; k < 2; k++) {
        const I32x4 a0 = I32x4(a[4 * k]), a1 = I32x4(a[4 * k + 1]);
        const I32x4 a2 = I32x4(a[4 * k + 2]), a3 = I32x4(a[4 * k + 3]);
        b[4 * k] = __builtin_shufflevector(a0, a2, 0, 4, 1, 5);
        b[4 * k + 1] = __builtin_shufflevector(a0, a2, 2, 6, 3, 7);
        b[4 * k + 2] = __builtin_shufflevector(a1, a3, 0, 4, 1, 5);
        b[4 * k + 3] = __builtin_shufflevector(a1, a3, 2, 6, 3, 7);
    }
    for (int k = 0; k < 4; k++) {
        const I64x2 lo = I64x2(b[k]), hi = I64x2(b[k + 4]);
        v[2 * k] = I16x8(__builtin_shufflevector(lo, hi, 0, 2));
        v[2 * k + 1] = I16x8(__builtin_shufflevector(lo, hi, 1, 3));
    }
}

template <bool ASTRO>
KERNEL_TARGET inline platform::I16x8 predictLanes(platform::I16x8 w, platform::I16x8 n, platform::I16x8 nw) {
    if (ASTRO) return halfSumTruncLanes<Lanes8>(w, n);
    return medianEdgeLanes(w, n, nw);
}

// One sample from memory, for the ragged start and end of the stagger.
template <bool ASTRO>
KERNEL_TARGET inline void restoreFromMemory(uint16_t* row, const uint16_t* up, uint32_t c) {
    row[c] = uint16_t(
        restoreSample<ASTRO>(int16_t(row[c]), int16_t(row[c - 1]), int16_t(up[c]), int16_t(up[c - 1])));
}

template <bool ASTRO>
KERNEL_TARGET void restoreStepsFromMemory(uint16_t* const* rows, uint32_t width, uint32_t tBegin,
                                          uint32_t tEnd) {
    for (uint32_t t = tBegin; t < tEnd; t++)
        for (uint32_t j = 0; j < VECTOR_GROUP_ROWS; j++)
            if (t > j && t - j < width) restoreFromMemory<ASTRO>(rows[j + 1], rows[j], t - j);
}

template <bool ASTRO>
KERNEL_TARGET void restoreRowsLanes(uint16_t* plane, uint32_t width, uint32_t firstRow) {
    using platform::I16x8;
    constexpr uint32_t K = VECTOR_GROUP_ROWS;
    // rows[0] is the restored row above the group.
    uint16_t* rows[K + 1];
    for (uint32_t j = 0; j <= K; j++) rows[j] = plane + size_t(firstRow + j - 1) * width;
    uint32_t lastStep = width + K - 2;
    if (width < 2 * K + 1) {
        restoreStepsFromMemory<ASTRO>(rows, width, 1, lastStep + 1);
        return;
    }
    restoreStepsFromMemory<ASTRO>(rows, width, 1, K);
    // Lane j of x1 holds row j at column t - 1 - j, of x2 at t - 2 - j.
    uint32_t t = K;
    I16x8 x1, x2;
    {
        alignas(16) uint16_t l1[K], l2[K];
        for (uint32_t j = 0; j < K; j++) {
            l1[j] = rows[j + 1][t - 1 - j];
            // Only lanes 0..6 of x2 are ever read (as NW of the next lane).
            l2[j] = j + 2 <= t ? rows[j + 1][t - 2 - j] : 0;
        }
        x1 = loadLanes<I16x8>(l1);
        x2 = loadLanes<I16x8>(l2);
    }
    const uint16_t* above = rows[0];
    for (; t + K - 1 < width; t += K) {
        I16x8 v[K];
        for (uint32_t j = 0; j < K; j++) v[j] = loadLanes<I16x8>(rows[j + 1] + t - j);
        transpose8x8(v);  // v[i] lane j: residual of row j at column t + i - j
        for (uint32_t i = 0; i < K; i++) {
            // Lane 0 takes N and NW from the row above the group, the other
            // lanes from the lane before.
            const I16x8 upN = loadLanes<I16x8>(above + t + i - (K - 1));
            const I16x8 upNw = loadLanes<I16x8>(above + t + i - K);
            const I16x8 n = __builtin_shufflevector(upN, x1, 7, 8, 9, 10, 11, 12, 13, 14);
            const I16x8 nw = __builtin_shufflevector(upNw, x2, 7, 8, 9, 10, 11, 12, 13, 14);
            const I16x8 x = v[i] + predictLanes<ASTRO>(x1, n, nw);
            x2 = x1;
            x1 = x;
            v[i] = x;
        }
        transpose8x8(v);
        for (uint32_t j = 0; j < K; j++) storeLanes(rows[j + 1] + t - j, v[j]);
    }
    restoreStepsFromMemory<ASTRO>(rows, width, t, lastStep + 1);
}
#endif

template <class L>
KERNEL_TARGET void unpredictPlane(uint16_t* plane, uint32_t width, uint32_t height, bool astro) {
    for (uint32_t r = 1; r < height; r++) {
        size_t i = size_t(r) * width;
        plane[i] = uint16_t(plane[i] + plane[i - width]);
    }
    for (uint32_t c = 1; c < width; c++) plane[c] = uint16_t(plane[c] + plane[c - 1]);
    uint32_t r = 1;
#ifdef PLATFORM_VEC128
    if constexpr (L::VECTOR) {
        for (; r + VECTOR_GROUP_ROWS <= height; r += VECTOR_GROUP_ROWS) {
            if (astro)
                restoreRowsLanes<true>(plane, width, r);
            else
                restoreRowsLanes<false>(plane, width, r);
        }
    }
#endif
    for (; r + RESTORE_GROUP_ROWS <= height; r += RESTORE_GROUP_ROWS) {
        if (astro)
            restoreRows<true, RESTORE_GROUP_ROWS>(plane, width, r);
        else
            restoreRows<false, RESTORE_GROUP_ROWS>(plane, width, r);
    }
    for (; r < height; r++) {
        if (astro)
            restoreRows<true, 1>(plane, width, r);
        else
            restoreRows<false, 1>(plane, width, r);
    }
}

}  // namespace

}  // namespace fsecodec
