#include "residual_planes.h"

#include <cstdlib>
#include <cstring>

#include "huge_pages.h"
#include "kernel_path.h"

#if PPMC_X86_KERNELS
#include <immintrin.h>
#endif

namespace fsecodec {

namespace {

inline uint16_t zigzag(uint16_t sample) {
    int32_t v = int16_t(sample);
    return uint16_t((2 * v) ^ (v >> 31));
}

inline uint16_t unzigzag(uint16_t z) { return uint16_t((int16_t(z) >> 1) ^ -(z & 1)); }

#if PPMC_X86_KERNELS
constexpr size_t LANES = 16;
constexpr size_t PACK_STEP = 2 * LANES;

__attribute__((target("avx2"))) size_t zigzagAvx2(uint16_t* plane, size_t n, uint16_t* seen) {
    __m256i all = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + i));
        __m256i z = _mm256_xor_si256(_mm256_slli_epi16(v, 1), _mm256_srai_epi16(v, 15));
        all = _mm256_or_si256(all, z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + i), z);
    }
    __m128i folded = _mm_or_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    folded = _mm_or_si128(folded, _mm_srli_si128(folded, 8));
    folded = _mm_or_si128(folded, _mm_srli_si128(folded, 4));
    folded = _mm_or_si128(folded, _mm_srli_si128(folded, 2));
    *seen = uint16_t(_mm_cvtsi128_si32(folded));
    return i;
}

__attribute__((target("avx2"))) size_t unzigzagAvx2(uint16_t* plane, size_t n) {
    const __m256i one = _mm256_set1_epi16(1);
    size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + i));
        __m256i sign = _mm256_sub_epi16(_mm256_setzero_si256(), _mm256_and_si256(z, one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + i),
                            _mm256_xor_si256(_mm256_srai_epi16(z, 1), sign));
    }
    return i;
}

// Low bytes of 32 samples, in order. The 256-bit pack works per 128-bit half,
// hence the final reordering of 64-bit quarters.
__attribute__((target("avx2"))) inline __m256i packBytes(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// Writes low bytes over the start of the plane (each block is loaded before
// its bytes land at half its offset), high bytes to `high` when given.
__attribute__((target("avx2"))) size_t packAvx2(uint16_t* plane, size_t n, uint8_t* high) {
    const __m256i lowMask = _mm256_set1_epi16(0xFF);
    uint8_t* low = reinterpret_cast<uint8_t*>(plane);
    size_t i = 0;
    for (; i + PACK_STEP <= n; i += PACK_STEP) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + i + LANES));
        __m256i lows = packBytes(_mm256_and_si256(a, lowMask), _mm256_and_si256(b, lowMask));
        if (high != nullptr) {
            __m256i highs = packBytes(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(high + i), highs);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + i), lows);
    }
    return i;
}

// Widens bytes back to samples from the end of the plane towards its start,
// so no byte is overwritten before it has been read. Returns the number of
// leading samples left to the portable loop.
__attribute__((target("avx2"))) size_t unpackAvx2(uint16_t* plane, size_t n, const uint8_t* high) {
    const uint8_t* low = reinterpret_cast<const uint8_t*>(plane);
    size_t i = n - n % LANES;
    size_t end = i;
    while (i >= LANES) {
        i -= LANES;
        __m256i lows = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low + i)));
        if (high != nullptr) {
            __m256i highs = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high + i)));
            lows = _mm256_or_si256(lows, _mm256_slli_epi16(highs, 8));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + i), lows);
    }
    return end;
}
#endif

// Where a wide plane's high bytes go: the caller's scratch, or a block taken
// for the call (*taken, which the caller releases).
uint8_t* highBytes(bool wide, size_t n, uint8_t* scratch, uint8_t** taken) {
    *taken = nullptr;
    if (!wide) return nullptr;
    if (scratch != nullptr) return scratch;
    *taken = static_cast<uint8_t*>(platform::allocateLarge(n));
    return *taken;
}

}  // namespace

bool zigzag_plane(uint16_t* plane, size_t n) {
    uint16_t seen = 0;
    size_t i = AVX2_DONE(zigzagAvx2(plane, n, &seen));
    for (; i < n; i++) {
        plane[i] = zigzag(plane[i]);
        seen |= plane[i];
    }
    return seen > 0xFF;
}

bool pack_plane(uint16_t* plane, size_t n, bool wide, uint8_t* scratch) {
    // The high bytes need room the plane does not have in place.
    uint8_t* taken;
    uint8_t* high = highBytes(wide, n, scratch, &taken);
    if (wide && high == nullptr) return false;
    uint8_t* low = reinterpret_cast<uint8_t*>(plane);
    size_t i = AVX2_DONE(packAvx2(plane, n, high));
    for (; i < n; i++) {
        uint16_t z = plane[i];
        if (high != nullptr) high[i] = uint8_t(z >> 8);
        low[i] = uint8_t(z);
    }
    if (high != nullptr) memcpy(low + n, high, n);
    free(taken);
    return true;
}

bool unpack_plane(uint16_t* plane, size_t n, bool wide, uint8_t* scratch) {
    const uint8_t* low = reinterpret_cast<const uint8_t*>(plane);
    uint8_t* taken;
    uint8_t* high = highBytes(wide, n, scratch, &taken);
    if (wide && high == nullptr) return false;
    if (wide) memcpy(high, low + n, n);
    // The tail past the last whole vector first, then the vectors, each
    // walking downwards.
    size_t vectorEnd = AVX2_DONE(n - n % LANES);
    for (size_t i = n; i > vectorEnd; i--)
        plane[i - 1] = uint16_t((high != nullptr ? high[i - 1] << 8 : 0) | low[i - 1]);
#if PPMC_X86_KERNELS
    if (vectorEnd != 0) unpackAvx2(plane, n, high);
#endif
    free(taken);
    return true;
}

void unzigzag_plane(uint16_t* plane, size_t n) {
    size_t i = AVX2_DONE(unzigzagAvx2(plane, n));
    for (; i < n; i++) plane[i] = unzigzag(plane[i]);
}

}  // namespace fsecodec
