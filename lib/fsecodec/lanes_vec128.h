// The 128-bit path's lanes (kernel_loops.h): eight 16-bit lanes over the
// platform's 128-bit layer (vec128.h: SSE2 on x86-64, NEON on AArch64,
// SIMD128 in WebAssembly), whose instructions belong to the baseline of every
// target that has it, so that nothing here needs a processor check. Only the
// byte shuffles that every one of those targets does in one instruction are
// used: unpacking (zip) and taking the even or odd bytes (unzip).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vec128.h"

#ifdef PLATFORM_VEC128

namespace fsecodec {

namespace {

struct Vec128Lanes {
    static constexpr bool VECTOR = true;
    static constexpr size_t LANES = 8;
    using V = platform::I16x8;
    using U = platform::U16x8;
    using Bytes = uint8_t __attribute__((vector_size(16)));
    using HalfBytes = uint8_t __attribute__((vector_size(8)));

    static Bytes evenBytes(Bytes a, Bytes b) {
        return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    }
    static Bytes oddBytes(Bytes a, Bytes b) {
        return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    }
    static Bytes zipLow(Bytes a, Bytes b) {
        return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    }
    static Bytes zipHigh(Bytes a, Bytes b) {
        return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }

    // Little-endian lanes: a sample's low byte comes first.
    static Bytes lowBytes(V a, V b) { return evenBytes(Bytes(a), Bytes(b)); }
    static Bytes highBytes(V a, V b) { return oddBytes(Bytes(a), Bytes(b)); }
    static V widenBytes(const uint8_t* p) {
        HalfBytes bytes;
        __builtin_memcpy(&bytes, p, sizeof bytes);
        return V(__builtin_convertvector(bytes, U));
    }

    // Thirty-two pixels, six 16-byte blocks. A riffle interleaves the bytes
    // of blocks 0-2 with those of blocks 3-5, taking byte p of the 96 to
    // 2p mod 95; five take pixel k's channel c from 3k + c to 32c + k, since
    // 2^5 x 3 = 96 = 1 mod 95. The inverse takes the even bytes of each pair
    // of blocks to the first half and the odd ones to the second.
    static constexpr size_t PIXELS = 32;
    static constexpr int RIFFLES = 5;

    static void riffle(Bytes v[6]) {
        const Bytes w[6] = {zipLow(v[0], v[3]),  zipHigh(v[0], v[3]), zipLow(v[1], v[4]),
                            zipHigh(v[1], v[4]), zipLow(v[2], v[5]),  zipHigh(v[2], v[5])};
        for (int k = 0; k < 6; k++) v[k] = w[k];
    }

    static void unriffle(Bytes v[6]) {
        const Bytes w[6] = {evenBytes(v[0], v[1]), evenBytes(v[2], v[3]), evenBytes(v[4], v[5]),
                            oddBytes(v[0], v[1]),  oddBytes(v[2], v[3]),  oddBytes(v[4], v[5])};
        for (int k = 0; k < 6; k++) v[k] = w[k];
    }

    static void splitPixels(const uint8_t* rgb, uint16_t* r, uint16_t* g, uint16_t* b) {
        Bytes v[6];
        for (int k = 0; k < 6; k++) __builtin_memcpy(&v[k], rgb + 16 * k, sizeof v[k]);
        for (int i = 0; i < RIFFLES; i++) riffle(v);
        uint16_t* out[3] = {r, g, b};
        const Bytes zero = {};
        for (int c = 0; c < 3; c++) {
            for (int h = 0; h < 2; h++) {
                const Bytes channel = v[2 * c + h];
                const V first = V(zipLow(channel, zero)), second = V(zipHigh(channel, zero));
                __builtin_memcpy(out[c] + 16 * h, &first, sizeof first);
                __builtin_memcpy(out[c] + 16 * h + 8, &second, sizeof second);
            }
        }
    }

    static void joinPixels(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint8_t* rgb) {
        const uint16_t* in[3] = {r, g, b};
        Bytes v[6];
        for (int c = 0; c < 3; c++) {
            for (int h = 0; h < 2; h++) {
                V first, second;
                __builtin_memcpy(&first, in[c] + 16 * h, sizeof first);
                __builtin_memcpy(&second, in[c] + 16 * h + 8, sizeof second);
                v[2 * c + h] = lowBytes(first, second);
            }
        }
        for (int i = 0; i < RIFFLES; i++) unriffle(v);
        for (int k = 0; k < 6; k++) __builtin_memcpy(rgb + 16 * k, &v[k], sizeof v[k]);
    }
};

}  // namespace

}  // namespace fsecodec

#endif
