// The only way AVX-512 code enters the build, on the same terms as AVX2 code
// (avx2_target.h): nothing is compiled with -mavx512*, a function holds
// AVX-512 instructions only when it carries one of these marks, and it runs
// only after the processor check (kernel_select.h). The marked functions use
// the foundation, byte/word and 128/256-bit-length subsets.
#pragma once

#ifdef __x86_64__
#define CM_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

// An AVX-512 entry point into a whole loop; see CM_AVX2_FLATTEN.
#define CM_AVX512_FLATTEN __attribute__((target("avx2,avx512f,avx512bw,avx512vl"), flatten))
#else
#define CM_AVX512
#endif
