/*
 * Applies the reversible colour transforms of colour.h in place to all three planes. Each
 * direction and mode has an AVX2 kernel and a scalar loop. The kernel handles whole groups of 16
 * samples and returns how many it did. The scalar loop starts from that count and finishes the
 * rest, or does everything when AVX2 is off. The two compute the same 16-bit results, which is
 * what lets one finish where the other stopped.
 */
#include "colour.h"

#include <immintrin.h>

#include "simd.h"

namespace {

// 16 samples of 16 bits fill one 256-bit register.
constexpr size_t LANES = 16;

// The per-sample definitions, in 32-bit arithmetic with C's truncating
// division. They also finish the samples the vector loops leave over.
void forward_normal_scalar(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from, size_t n) {
    for (size_t i = from; i < n; i++) {
        int32_t r = int16_t(p0[i]), g = int16_t(p1[i]), b = int16_t(p2[i]);
        // cb and cr are cut to 16 bits before the quarter sum, so it sees the same wrapped values
        // the vector kernel does.
        int32_t cb = int16_t(b - g);
        int32_t cr = int16_t(r - g);
        p1[i] = uint16_t(cb);
        p2[i] = uint16_t(cr);
        // Division truncates toward zero: cr + cb = -5 gives -1, not the floor -2, and
        // quarter_sum_trunc reproduces exactly this.
        p0[i] = uint16_t(g + (cr + cb) / 4);
    }
}

void inverse_normal_scalar(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from, size_t n) {
    for (size_t i = from; i < n; i++) {
        int32_t y = int16_t(p0[i]), cb = int16_t(p1[i]), cr = int16_t(p2[i]);
        // The forward step stores cb and cr unchanged, so the same quarter sum is recomputed and
        // subtracted, undoing the addition modulo 65536.
        int32_t g = int16_t(y - (cb + cr) / 4);
        p0[i] = uint16_t(cr + g);
        p1[i] = uint16_t(g);
        p2[i] = uint16_t(cb + g);
    }
}

void forward_astro_scalar(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from, size_t n) {
    for (size_t i = from; i < n; i++) {
        uint16_t r = p0[i], g = p1[i], b = p2[i];
        // Plane 0 keeps R; planes 1 and 2 are overwritten only after all three values are in
        // locals.
        p1[i] = uint16_t(r - g);
        p2[i] = uint16_t(g - b);
    }
}

void inverse_astro_scalar(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from, size_t n) {
    for (size_t i = from; i < n; i++) {
        // G = R - (R - G), then B = G - (G - B), all wrapping in 16 bits; plane 0 is read but
        // never changed.
        uint16_t g = uint16_t(p0[i] - p1[i]);
        p1[i] = g;
        p2[i] = uint16_t(g - p2[i]);
    }
}

// trunc((a + b) / 4) for signed 16-bit a, b without leaving 16 bits: the floor
// is taken piecewise, then raised by one for a negative sum with a remainder.
__attribute__((target("avx2"))) inline __m256i quarter_sum_trunc(__m256i a, __m256i b) {
    const __m256i three = _mm256_set1_epi16(3);
    // a>>2 and b>>2 are the floors of a/4 and b/4; the dropped low bits of each (0 to 3) add up to
    // 0 to 6, and their own >>2 adds the missing carry.
    __m256i low_bits = _mm256_add_epi16(_mm256_and_si256(a, three), _mm256_and_si256(b, three));
    __m256i floor = _mm256_add_epi16(_mm256_add_epi16(_mm256_srai_epi16(a, 2), _mm256_srai_epi16(b, 2)),
                                     _mm256_srli_epi16(low_bits, 2));
    // The sum's remainder mod 4 is low_bits & 3; when it is zero the floor already equals the
    // truncation.
    __m256i exact = _mm256_cmpeq_epi16(_mm256_and_si256(low_bits, three), _mm256_setzero_si256());
    // The floor's sign bit is the correction, since floor(s/4) < 0 exactly when s < 0. Example
    // a=-3, b=-2: floor = -1 + -1 + 0 = -2, remainder 3, negative, so the result is -1 =
    // trunc(-5/4).
    __m256i round_up = _mm256_andnot_si256(exact, _mm256_srli_epi16(floor, 15));
    return _mm256_add_epi16(floor, round_up);
}

__attribute__((target("avx2"))) size_t forward_normal_avx2(uint16_t* p0, uint16_t* p1, uint16_t* p2,
                                                           size_t n) {
    // Only whole 16-sample groups are done; the returned index is where the scalar loop resumes, 0
    // when n < 16.
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
        __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + i));
        // All three loads come before any store, so rewriting the planes in place stays
        // per-sample.
        __m256i cb = _mm256_sub_epi16(b, g);
        __m256i cr = _mm256_sub_epi16(r, g);
        __m256i y = _mm256_add_epi16(g, quarter_sum_trunc(cr, cb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p0 + i), y);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + i), cb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p2 + i), cr);
    }
    return i;
}

__attribute__((target("avx2"))) size_t inverse_normal_avx2(uint16_t* p0, uint16_t* p1, uint16_t* p2,
                                                           size_t n) {
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
        __m256i cb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
        __m256i cr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + i));
        // Subtracts the identical quarter sum the forward step added, so G comes back exactly even
        // after wrapping.
        __m256i g = _mm256_sub_epi16(y, quarter_sum_trunc(cb, cr));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p0 + i), _mm256_add_epi16(cr, g));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + i), g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p2 + i), _mm256_add_epi16(cb, g));
    }
    return i;
}

__attribute__((target("avx2"))) size_t forward_astro_avx2(uint16_t* p0, uint16_t* p1, uint16_t* p2,
                                                          size_t n) {
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
        __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + i), _mm256_sub_epi16(r, g));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p2 + i), _mm256_sub_epi16(g, b));
    }
    return i;
}

__attribute__((target("avx2"))) size_t inverse_astro_avx2(uint16_t* p0, uint16_t* p1, uint16_t* p2,
                                                          size_t n) {
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
        __m256i rg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
        __m256i gb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + i));
        // R - (R - G) recovers G; B then follows from G - (G - B).
        __m256i g = _mm256_sub_epi16(r, rg);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + i), g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p2 + i), _mm256_sub_epi16(g, gb));
    }
    return i;
}

}  // namespace

void colour_forward(PlaneImage* image, bool astro) {
    size_t n = size_t(plane_samples(*image));
    uint16_t** p = image->plane;
    if (astro) {
        // done is a multiple of 16 covered by the kernel; the scalar call continues from there, so
        // with AVX2 off it covers all n.
        size_t done = simd_use_avx2() ? forward_astro_avx2(p[0], p[1], p[2], n) : 0;
        forward_astro_scalar(p[0], p[1], p[2], done, n);
    } else {
        size_t done = simd_use_avx2() ? forward_normal_avx2(p[0], p[1], p[2], n) : 0;
        forward_normal_scalar(p[0], p[1], p[2], done, n);
    }
}

void colour_inverse(PlaneImage* image, bool astro) {
    size_t n = size_t(plane_samples(*image));
    uint16_t** p = image->plane;
    if (astro) {
        // The same split as the forward direction: vector groups first, the scalar loop for the
        // tail.
        size_t done = simd_use_avx2() ? inverse_astro_avx2(p[0], p[1], p[2], n) : 0;
        inverse_astro_scalar(p[0], p[1], p[2], done, n);
    } else {
        size_t done = simd_use_avx2() ? inverse_normal_avx2(p[0], p[1], p[2], n) : 0;
        inverse_normal_scalar(p[0], p[1], p[2], done, n);
    }
}
