#include "colour.h"

#include "kernel_path.h"

#if PPMC_X86_KERNELS
#include <immintrin.h>
#endif

namespace fsecodec {

namespace {

// The per-sample definitions, in 32-bit arithmetic with C's truncating
// division. They also finish the samples the vector loops leave over.
void forwardNormalPortable(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from, size_t n) {
    for (size_t i = from; i < n; i++) {
        int32_t r = int16_t(p0[i]), g = int16_t(p1[i]), b = int16_t(p2[i]);
        int32_t cb = int16_t(b - g);
        int32_t cr = int16_t(r - g);
        p1[i] = uint16_t(cb);
        p2[i] = uint16_t(cr);
        p0[i] = uint16_t(g + (cr + cb) / 4);
    }
}

void inverseNormalPortable(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from, size_t n) {
    for (size_t i = from; i < n; i++) {
        int32_t y = int16_t(p0[i]), cb = int16_t(p1[i]), cr = int16_t(p2[i]);
        int32_t g = int16_t(y - (cb + cr) / 4);
        p0[i] = uint16_t(cr + g);
        p1[i] = uint16_t(g);
        p2[i] = uint16_t(cb + g);
    }
}

void forwardAstroPortable(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from, size_t n) {
    for (size_t i = from; i < n; i++) {
        uint16_t r = p0[i], g = p1[i], b = p2[i];
        p1[i] = uint16_t(r - g);
        p2[i] = uint16_t(g - b);
    }
}

void inverseAstroPortable(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t from, size_t n) {
    for (size_t i = from; i < n; i++) {
        uint16_t g = uint16_t(p0[i] - p1[i]);
        p1[i] = g;
        p2[i] = uint16_t(g - p2[i]);
    }
}

#if PPMC_X86_KERNELS
constexpr size_t LANES = 16;

// trunc((a + b) / 4) for signed 16-bit a, b without leaving 16 bits: the floor
// is taken piecewise, then raised by one for a negative sum with a remainder.
__attribute__((target("avx2"))) inline __m256i quarterSumTrunc(__m256i a, __m256i b) {
    const __m256i three = _mm256_set1_epi16(3);
    __m256i lowBits = _mm256_add_epi16(_mm256_and_si256(a, three), _mm256_and_si256(b, three));
    __m256i floor = _mm256_add_epi16(_mm256_add_epi16(_mm256_srai_epi16(a, 2), _mm256_srai_epi16(b, 2)),
                                     _mm256_srli_epi16(lowBits, 2));
    __m256i exact = _mm256_cmpeq_epi16(_mm256_and_si256(lowBits, three), _mm256_setzero_si256());
    __m256i roundUp = _mm256_andnot_si256(exact, _mm256_srli_epi16(floor, 15));
    return _mm256_add_epi16(floor, roundUp);
}

__attribute__((target("avx2"))) size_t forwardNormalAvx2(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t n) {
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
        __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + i));
        __m256i cb = _mm256_sub_epi16(b, g);
        __m256i cr = _mm256_sub_epi16(r, g);
        __m256i y = _mm256_add_epi16(g, quarterSumTrunc(cr, cb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p0 + i), y);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + i), cb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p2 + i), cr);
    }
    return i;
}

__attribute__((target("avx2"))) size_t inverseNormalAvx2(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t n) {
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
        __m256i cb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
        __m256i cr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + i));
        __m256i g = _mm256_sub_epi16(y, quarterSumTrunc(cb, cr));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p0 + i), _mm256_add_epi16(cr, g));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + i), g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p2 + i), _mm256_add_epi16(cb, g));
    }
    return i;
}

__attribute__((target("avx2"))) size_t forwardAstroAvx2(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t n) {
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

__attribute__((target("avx2"))) size_t inverseAstroAvx2(uint16_t* p0, uint16_t* p1, uint16_t* p2, size_t n) {
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
        __m256i rg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
        __m256i gb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + i));
        __m256i g = _mm256_sub_epi16(r, rg);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + i), g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p2 + i), _mm256_sub_epi16(g, gb));
    }
    return i;
}
#endif

}  // namespace

void colourForwardSpan(uint16_t* const plane[3], size_t n, bool astro) {
    uint16_t* const* p = plane;
    if (astro) {
        size_t done = AVX2_DONE(forwardAstroAvx2(p[0], p[1], p[2], n));
        forwardAstroPortable(p[0], p[1], p[2], done, n);
    } else {
        size_t done = AVX2_DONE(forwardNormalAvx2(p[0], p[1], p[2], n));
        forwardNormalPortable(p[0], p[1], p[2], done, n);
    }
}

void colourInverseSpan(uint16_t* const plane[3], size_t n, bool astro) {
    uint16_t* const* p = plane;
    if (astro) {
        size_t done = AVX2_DONE(inverseAstroAvx2(p[0], p[1], p[2], n));
        inverseAstroPortable(p[0], p[1], p[2], done, n);
    } else {
        size_t done = AVX2_DONE(inverseNormalAvx2(p[0], p[1], p[2], n));
        inverseNormalPortable(p[0], p[1], p[2], done, n);
    }
}

void colour_forward(PlaneImage* image, bool astro) {
    colourForwardSpan(image->plane, size_t(planeSamples(*image)), astro);
}

void colour_inverse(PlaneImage* image, bool astro) {
    colourInverseSpan(image->plane, size_t(planeSamples(*image)), astro);
}

}  // namespace fsecodec
