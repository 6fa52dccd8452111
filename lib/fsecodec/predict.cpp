#include "predict.h"

#include <cstddef>

#include "kernel_path.h"

#if PPMC_X86_KERNELS
#include <immintrin.h>
#endif

namespace fsecodec {

namespace {

inline int32_t medianEdge(int32_t w, int32_t n, int32_t nw) {
    int32_t lo = w < n ? w : n;
    int32_t hi = w < n ? n : w;
    int32_t p = w + n - nw;
    return p < lo ? lo : (p > hi ? hi : p);
}

inline int32_t halfSumTrunc(int32_t w, int32_t n) { return (n + w) / 2; }

inline int32_t predictInterior(int32_t w, int32_t n, int32_t nw, bool astro) {
    return astro ? halfSumTrunc(w, n) : medianEdge(w, n, nw);
}

// Interior of row r (r >= 1), columns cEnd - 1 down to 1. Right to left, so
// every neighbour read still holds its input value.
void predictRowPortable(uint16_t* row, const uint16_t* up, uint32_t cEnd, bool astro) {
    for (uint32_t c = cEnd - 1; c >= 1; c--) {
        int32_t p = predictInterior(int16_t(row[c - 1]), int16_t(up[c]), int16_t(up[c - 1]), astro);
        row[c] = uint16_t(row[c] - p);
    }
}

#if PPMC_X86_KERNELS
constexpr uint32_t LANES = 16;

// The median edge detector in 16-bit lanes. Where NW lies strictly between
// min(W, N) and max(W, N) the gradient W + N - NW also does, so its wrapped
// 16-bit value is exact; the other cases select min or max directly.
__attribute__((target("avx2"))) inline __m256i medianEdgeAvx2(__m256i w, __m256i n, __m256i nw) {
    __m256i lo = _mm256_min_epi16(w, n);
    __m256i hi = _mm256_max_epi16(w, n);
    __m256i gradient = _mm256_sub_epi16(_mm256_add_epi16(w, n), nw);
    __m256i aboveLo = _mm256_cmpgt_epi16(nw, lo);
    __m256i belowHi = _mm256_cmpgt_epi16(hi, nw);
    __m256i inner = _mm256_blendv_epi8(hi, gradient, aboveLo);
    return _mm256_blendv_epi8(lo, inner, belowHi);
}

// trunc((N + W) / 2) in 16-bit lanes: the overflow-free floor average, raised
// by one where the sum is negative and odd.
__attribute__((target("avx2"))) inline __m256i halfSumTruncAvx2(__m256i w, __m256i n) {
    __m256i oddBits = _mm256_xor_si256(w, n);
    __m256i floor = _mm256_add_epi16(_mm256_and_si256(w, n), _mm256_srai_epi16(oddBits, 1));
    __m256i roundUp = _mm256_and_si256(_mm256_srli_epi16(floor, 15), oddBits);
    return _mm256_add_epi16(floor, roundUp);
}

// Returns the column below which the portable loop has to finish the row.
__attribute__((target("avx2"))) uint32_t predictRowAvx2(uint16_t* row, const uint16_t* up, uint32_t width,
                                                        bool astro) {
    uint32_t c = width;
    while (c >= 1 + LANES) {
        c -= LANES;
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c));
        __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c - 1));
        __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(up + c));
        __m256i p;
        if (astro) {
            p = halfSumTruncAvx2(w, n);
        } else {
            __m256i nw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(up + c - 1));
            p = medianEdgeAvx2(w, n, nw);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + c), _mm256_sub_epi16(x, p));
    }
    return c;
}

__attribute__((target("avx2"))) uint32_t differenceRowAvx2(uint16_t* row, uint32_t width) {
    uint32_t c = width;
    while (c >= 1 + LANES) {
        c -= LANES;
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c));
        __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c - 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + c), _mm256_sub_epi16(x, w));
    }
    return c;
}
#endif

// Restoring is serial along a row: each sample needs its left neighbour.
// Rows are therefore restored in groups, row k of a group running k columns
// behind row k - 1, so the group's rows form independent chains that the
// processor overlaps. The values a row needs from the row above are still in
// registers: cur is a row's latest restored sample, prev the one before it.
constexpr uint32_t RESTORE_GROUP_ROWS = 4;

// Image data makes these comparisons unpredictable; conditional moves keep
// mispredicted branches out of the serial chain.
inline int32_t select(bool condition, int32_t ifTrue, int32_t ifFalse) {
    return __builtin_expect_with_probability(condition, true, 0.5) ? ifTrue : ifFalse;
}

// e + P as the low 16 bits, sign-extended. The median edge predictor is
// median(W, N, W + N - NW); adding e to all three and ordering the two that
// differ only by N - NW leaves one max and one min after W is known.
template <bool ASTRO>
inline int32_t restoreSample(int32_t e, int32_t w, int32_t n, int32_t nw) {
    if (ASTRO) return int16_t(e + halfSumTrunc(w, n));
    int32_t d = n - nw;
    int32_t down = select(d < 0, d, 0);
    int32_t low = w + (e + down);
    int32_t high = w + (e + (d - down));
    int32_t mid = n + e;
    int32_t x = select(mid > low, mid, low);
    return int16_t(select(x < high, x, high));
}

template <bool ASTRO, uint32_t K>
struct RowGroup {
    uint16_t* row[K];
    const uint16_t* above;  // the restored row over the group
    int32_t cur[K];
    int32_t prev[K];
};

// Row k restores column t - k; rows ahead are visited first so that each
// row reads the values its upper neighbour had after the previous step.
template <bool ASTRO, uint32_t K, bool CHECKED>
inline void restoreStep(RowGroup<ASTRO, K>* g, uint32_t width, uint32_t t) {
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

template <bool ASTRO, uint32_t K>
void restoreRows(uint16_t* plane, uint32_t width, uint32_t firstRow) {
    RowGroup<ASTRO, K> g;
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

#if PPMC_X86_KERNELS
// The AVX2 path restores eight rows at once in the lanes of one vector, lane
// j running j columns behind lane j - 1 (the same stagger as above). Each
// lane's N and NW are then the neighbouring lane's two latest values, and a
// block of eight steps reads and writes its samples with one 8 x 8 transpose
// of staggered row loads each way.
constexpr uint32_t VECTOR_GROUP_ROWS = 8;

__attribute__((target("avx2"))) inline void transpose8x8(__m128i v[8]) {
    __m128i a[8], b[8];
    for (int k = 0; k < 4; k++) {
        a[2 * k] = _mm_unpacklo_epi16(v[2 * k], v[2 * k + 1]);
        a[2 * k + 1] = _mm_unpackhi_epi16(v[2 * k], v[2 * k + 1]);
    }
    for (int k = 0; k < 2; k++) {
        b[4 * k] = _mm_unpacklo_epi32(a[4 * k], a[4 * k + 2]);
        b[4 * k + 1] = _mm_unpackhi_epi32(a[4 * k], a[4 * k + 2]);
        b[4 * k + 2] = _mm_unpacklo_epi32(a[4 * k + 1], a[4 * k + 3]);
        b[4 * k + 3] = _mm_unpackhi_epi32(a[4 * k + 1], a[4 * k + 3]);
    }
    for (int k = 0; k < 4; k++) {
        v[2 * k] = _mm_unpacklo_epi64(b[k], b[k + 4]);
        v[2 * k + 1] = _mm_unpackhi_epi64(b[k], b[k + 4]);
    }
}

template <bool ASTRO>
__attribute__((target("avx2"))) inline __m128i predictLanes(__m128i w, __m128i n, __m128i nw) {
    if (ASTRO) {
        __m128i oddBits = _mm_xor_si128(w, n);
        __m128i floor = _mm_add_epi16(_mm_and_si128(w, n), _mm_srai_epi16(oddBits, 1));
        return _mm_add_epi16(floor, _mm_and_si128(_mm_srli_epi16(floor, 15), oddBits));
    }
    __m128i lo = _mm_min_epi16(w, n);
    __m128i hi = _mm_max_epi16(w, n);
    __m128i gradient = _mm_sub_epi16(_mm_add_epi16(w, n), nw);
    __m128i inner = _mm_blendv_epi8(hi, gradient, _mm_cmpgt_epi16(nw, lo));
    return _mm_blendv_epi8(lo, inner, _mm_cmpgt_epi16(hi, nw));
}

// One sample from memory, for the ragged start and end of the stagger.
template <bool ASTRO>
inline void restoreFromMemory(uint16_t* row, const uint16_t* up, uint32_t c) {
    row[c] = uint16_t(
        restoreSample<ASTRO>(int16_t(row[c]), int16_t(row[c - 1]), int16_t(up[c]), int16_t(up[c - 1])));
}

template <bool ASTRO>
void restoreStepsFromMemory(uint16_t* const* rows, uint32_t width, uint32_t tBegin, uint32_t tEnd) {
    for (uint32_t t = tBegin; t < tEnd; t++)
        for (uint32_t j = 0; j < VECTOR_GROUP_ROWS; j++)
            if (t > j && t - j < width) restoreFromMemory<ASTRO>(rows[j + 1], rows[j], t - j);
}

template <bool ASTRO>
__attribute__((target("avx2"))) void restoreRowsAvx2(uint16_t* plane, uint32_t width, uint32_t firstRow) {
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
    __m128i x1, x2;
    {
        alignas(16) uint16_t l1[K], l2[K];
        for (uint32_t j = 0; j < K; j++) {
            l1[j] = rows[j + 1][t - 1 - j];
            // Only lanes 0..6 of x2 are ever read (as NW of the next lane).
            l2[j] = j + 2 <= t ? rows[j + 1][t - 2 - j] : 0;
        }
        x1 = _mm_load_si128(reinterpret_cast<const __m128i*>(l1));
        x2 = _mm_load_si128(reinterpret_cast<const __m128i*>(l2));
    }
    const uint16_t* above = rows[0];
    for (; t + K - 1 < width; t += K) {
        __m128i v[K];
        for (uint32_t j = 0; j < K; j++)
            v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j + 1] + t - j));
        transpose8x8(v);  // v[i] lane j: residual of row j at column t + i - j
        for (uint32_t i = 0; i < K; i++) {
            // Lane 0 takes N and NW from the row above the group.
            __m128i upN = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + t + i - (K - 1)));
            __m128i upNw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + t + i - K));
            __m128i n = _mm_alignr_epi8(x1, upN, 14);
            __m128i nw = _mm_alignr_epi8(x2, upNw, 14);
            __m128i x = _mm_add_epi16(v[i], predictLanes<ASTRO>(x1, n, nw));
            x2 = x1;
            x1 = x;
            v[i] = x;
        }
        transpose8x8(v);
        for (uint32_t j = 0; j < K; j++)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[j + 1] + t - j), v[j]);
    }
    restoreStepsFromMemory<ASTRO>(rows, width, t, lastStep + 1);
}

#endif

}  // namespace

void predict_plane(uint16_t* plane, uint32_t width, uint32_t height, bool astro) {
    if (width == 0 || height == 0) return;
    [[maybe_unused]] const bool avx2 = activeKernelPath() == KernelPath::AVX2;
    for (uint32_t r = height - 1; r >= 1; r--) {
        uint16_t* row = plane + size_t(r) * width;
        uint32_t cEnd = width;
#if PPMC_X86_KERNELS
        if (avx2) cEnd = predictRowAvx2(row, row - width, width, astro);
#endif
        predictRowPortable(row, row - width, cEnd, astro);
    }
    for (uint32_t r = height - 1; r >= 1; r--) {
        size_t i = size_t(r) * width;
        plane[i] = uint16_t(plane[i] - plane[i - width]);
    }
    uint32_t cEnd = width;
#if PPMC_X86_KERNELS
    if (avx2) cEnd = differenceRowAvx2(plane, width);
#endif
    for (uint32_t c = cEnd - 1; c >= 1; c--) plane[c] = uint16_t(plane[c] - plane[c - 1]);
}

void unpredict_plane(uint16_t* plane, uint32_t width, uint32_t height, bool astro) {
    if (width == 0 || height == 0) return;
    for (uint32_t r = 1; r < height; r++) {
        size_t i = size_t(r) * width;
        plane[i] = uint16_t(plane[i] + plane[i - width]);
    }
    for (uint32_t c = 1; c < width; c++) plane[c] = uint16_t(plane[c] + plane[c - 1]);
    uint32_t r = 1;
#if PPMC_X86_KERNELS
    if (activeKernelPath() == KernelPath::AVX2) {
        for (; r + VECTOR_GROUP_ROWS <= height; r += VECTOR_GROUP_ROWS) {
            if (astro)
                restoreRowsAvx2<true>(plane, width, r);
            else
                restoreRowsAvx2<false>(plane, width, r);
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

}  // namespace fsecodec
