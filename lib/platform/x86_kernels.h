// Whether the build holds the x86 vector kernels (AVX2, AVX-512). They are
// compiled for x86 targets only: their intrinsics and target attributes mean
// nothing to other processors. Everywhere else, WebAssembly included, the
// processor checks report no vector support and every step takes its
// portable path, which gives the same bytes.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define PPMC_X86_KERNELS 1
#else
#define PPMC_X86_KERNELS 0
#endif
