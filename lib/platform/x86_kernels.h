// Whether the build holds the x86 vector kernels (AVX2, AVX-512). They are
// compiled for x86 targets only: their intrinsics and target attributes mean
// nothing to other processors. Everywhere else the x86 paths are absent:
// CM's mixer takes its 128-bit path where the platform's vector layer exists
// (vec128.h: NEON on 64-bit ARM, SIMD128 in WebAssembly), and the steps
// without such a path take their portable one. Every path gives the same
// bytes.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define PPMC_X86_KERNELS 1
#else
#define PPMC_X86_KERNELS 0
#endif
