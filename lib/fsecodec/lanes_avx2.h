// The AVX2 path's lanes (kernel_loops.h): sixteen 16-bit lanes in a 256-bit
// vector. The only way AVX2 code enters the codec: nothing is compiled with
// -mavx2, so a function holds AVX2 instructions only when it carries
// FSECODEC_AVX2, and it runs only after the processor check
// (kernel_path.h). x86-64 only.
#pragma once

#ifdef __x86_64__

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define FSECODEC_AVX2 __attribute__((target("avx2")))

namespace fsecodec {

namespace {

struct Avx2Lanes {
    static constexpr bool VECTOR = true;
    static constexpr size_t LANES = 16;
    using V = int16_t __attribute__((vector_size(32)));
    using U = uint16_t __attribute__((vector_size(32)));
    using Bytes = uint8_t __attribute__((vector_size(32)));

    // The 256-bit pack works per 128-bit half, hence the reordering of
    // 64-bit quarters.
    FSECODEC_AVX2 static Bytes packInOrder(__m256i a, __m256i b) {
        return Bytes(_mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    FSECODEC_AVX2 static Bytes lowBytes(V a, V b) {
        return packInOrder(__m256i(a & 0xFF), __m256i(b & 0xFF));
    }
    FSECODEC_AVX2 static Bytes highBytes(V a, V b) {
        return packInOrder(_mm256_srli_epi16(__m256i(a), 8), _mm256_srli_epi16(__m256i(b), 8));
    }
    FSECODEC_AVX2 static V widenBytes(const uint8_t* p) {
        return V(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    }

    // Sixteen pixels, three 16-byte blocks, to 16 bytes of each channel and
    // back. SPLIT[c][k] picks channel c's bytes from block k (-1 gives zero),
    // so the three picks OR together; JOIN[c][k] places channel c's bytes
    // into block k.
    static constexpr size_t PIXELS = 16;
    alignas(16) static constexpr int8_t SPLIT[3][3][16] = {
        {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
         {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}},
        {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
         {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}},
        {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
         {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}},
    };
    alignas(16) static constexpr int8_t JOIN[3][3][16] = {
        {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
         {-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
         {-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1}},
        {{-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
         {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
         {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1}},
        {{-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1},
         {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1},
         {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}},
    };

    FSECODEC_AVX2 static __m128i shuffleMask(const int8_t* m) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    }

    FSECODEC_AVX2 static void splitPixels(const uint8_t* rgb, uint16_t* r, uint16_t* g, uint16_t* b) {
        uint16_t* out[3] = {r, g, b};
        __m128i block[3];
        for (int k = 0; k < 3; k++)
            block[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16 * k));
        for (int c = 0; c < 3; c++) {
            __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(block[0], shuffleMask(SPLIT[c][0])),
                                                      _mm_shuffle_epi8(block[1], shuffleMask(SPLIT[c][1]))),
                                         _mm_shuffle_epi8(block[2], shuffleMask(SPLIT[c][2])));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c]), _mm256_cvtepu8_epi16(bytes));
        }
    }

    FSECODEC_AVX2 static void joinPixels(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                         uint8_t* rgb) {
        const uint16_t* in[3] = {r, g, b};
        const __m256i lowMask = _mm256_set1_epi16(0xFF);
        __m128i bytes[3];
        for (int c = 0; c < 3; c++) {
            __m256i samples =
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[c])), lowMask);
            bytes[c] =
                _mm_packus_epi16(_mm256_castsi256_si128(samples), _mm256_extracti128_si256(samples, 1));
        }
        for (int k = 0; k < 3; k++) {
            __m128i block = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bytes[0], shuffleMask(JOIN[0][k])),
                                                      _mm_shuffle_epi8(bytes[1], shuffleMask(JOIN[1][k]))),
                                         _mm_shuffle_epi8(bytes[2], shuffleMask(JOIN[2][k])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 16 * k), block);
        }
    }
};

}  // namespace

}  // namespace fsecodec

#endif
