// 128-bit vectors of signed 16- and 32-bit lanes, over the one instruction
// set of each target that has them: SSE2 on x86-64 (part of its baseline, so
// the code needs no target attribute), NEON on AArch64 and SIMD128 on
// WebAssembly (built with -msimd128). Kernels are written once over these
// types: the compiler's vector extensions give the plain lane arithmetic and
// the shuffles, and the functions below the operations that need one
// instruction of each set, such as the multiply-add of lane pairs. Every
// operation gives the same bits on every target. PLATFORM_VEC128 is defined
// where the layer exists.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#define PLATFORM_VEC128 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define PLATFORM_VEC128 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define PLATFORM_VEC128 1
#endif

#ifdef PLATFORM_VEC128

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lane order of the narrowing shuffles");

namespace platform {

using I16x8 = int16_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using I32x4 = int32_t __attribute__((vector_size(16)));
using U32x4 = uint32_t __attribute__((vector_size(16)));

// Loads and stores at any alignment.
inline I16x8 loadI16x8(const int16_t* p) {
    I16x8 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void storeI16x8(int16_t* p, I16x8 v) { __builtin_memcpy(p, &v, sizeof v); }

inline I16x8 splatI16x8(int16_t v) { return I16x8{v, v, v, v, v, v, v, v}; }

// a + b, held to -32768..32767.
inline I16x8 addSaturate(I16x8 a, I16x8 b) {
#if defined(__x86_64__)
    return I16x8(_mm_adds_epi16(__m128i(a), __m128i(b)));
#elif defined(__aarch64__)
    return I16x8(vqaddq_s16(int16x8_t(a), int16x8_t(b)));
#else
    return I16x8(wasm_i16x8_add_sat(v128_t(a), v128_t(b)));
#endif
}

// The high 16 bits of each 32-bit product a x b.
inline I16x8 mulHigh(I16x8 a, I16x8 b) {
#if defined(__x86_64__)
    return I16x8(_mm_mulhi_epi16(__m128i(a), __m128i(b)));
#elif defined(__aarch64__)
    const int32x4_t low = vmull_s16(vget_low_s16(int16x8_t(a)), vget_low_s16(int16x8_t(b)));
    const int32x4_t high = vmull_high_s16(int16x8_t(a), int16x8_t(b));
    return I16x8(vuzp2q_s16(vreinterpretq_s16_s32(low), vreinterpretq_s16_s32(high)));
#else
    const v128_t low = wasm_i32x4_extmul_low_i16x8(v128_t(a), v128_t(b));
    const v128_t high = wasm_i32x4_extmul_high_i16x8(v128_t(a), v128_t(b));
    return I16x8(wasm_i16x8_shuffle(low, high, 1, 3, 5, 7, 9, 11, 13, 15));
#endif
}

inline I16x8 minLanes(I16x8 a, I16x8 b) {
#if defined(__x86_64__)
    return I16x8(_mm_min_epi16(__m128i(a), __m128i(b)));
#elif defined(__aarch64__)
    return I16x8(vminq_s16(int16x8_t(a), int16x8_t(b)));
#else
    return I16x8(wasm_i16x8_min(v128_t(a), v128_t(b)));
#endif
}

inline I16x8 maxLanes(I16x8 a, I16x8 b) {
#if defined(__x86_64__)
    return I16x8(_mm_max_epi16(__m128i(a), __m128i(b)));
#elif defined(__aarch64__)
    return I16x8(vmaxq_s16(int16x8_t(a), int16x8_t(b)));
#else
    return I16x8(wasm_i16x8_max(v128_t(a), v128_t(b)));
#endif
}

// Lane i is a[2i] x b[2i] + a[2i+1] x b[2i+1], modulo 2^32 (only all four
// operands -32768 wrap).
inline I32x4 pairSums(I16x8 a, I16x8 b) {
#if defined(__x86_64__)
    return I32x4(_mm_madd_epi16(__m128i(a), __m128i(b)));
#elif defined(__aarch64__)
    const int32x4_t low = vmull_s16(vget_low_s16(int16x8_t(a)), vget_low_s16(int16x8_t(b)));
    return I32x4(vpaddq_s32(low, vmull_high_s16(int16x8_t(a), int16x8_t(b))));
#else
    return I32x4(wasm_i32x4_dot_i16x8(v128_t(a), v128_t(b)));
#endif
}

// Lane i is the sum of the four lanes of the i-th argument.
inline I32x4 sumEach4(I32x4 a, I32x4 b, I32x4 c, I32x4 d) {
#if defined(__aarch64__)
    const int32x4_t ab = vpaddq_s32(int32x4_t(a), int32x4_t(b));
    return I32x4(vpaddq_s32(ab, vpaddq_s32(int32x4_t(c), int32x4_t(d))));
#else
    // Pairs first: (a0+a1, b0+b1, a2+a3, b2+b3), then the halves.
    const I32x4 ab = __builtin_shufflevector(a, b, 0, 4, 2, 6) + __builtin_shufflevector(a, b, 1, 5, 3, 7);
    const I32x4 cd = __builtin_shufflevector(c, d, 0, 4, 2, 6) + __builtin_shufflevector(c, d, 1, 5, 3, 7);
    return __builtin_shufflevector(ab, cd, 0, 1, 4, 5) + __builtin_shufflevector(ab, cd, 2, 3, 6, 7);
#endif
}

inline int32_t sumLanes(I32x4 v) { return v[0] + v[1] + v[2] + v[3]; }

// The low 16 bits of every lane of a, then of b.
inline I16x8 low16(I32x4 a, I32x4 b) {
    return __builtin_shufflevector(I16x8(a), I16x8(b), 0, 2, 4, 6, 8, 10, 12, 14);
}

}  // namespace platform

#endif
