// The four mixer kernels on 32-byte aligned signed 16-bit vectors, one
// function per path: the AVX-512, AVX2, 128-bit and portable versions, to
// compare them in tests and benchmarks. The per-bit hot path uses the fused
// mixers of kernels_portable.h, kernels_vec128.h, kernels_avx2.h and
// kernels_avx512.h directly, through the path kernel_select chooses.
#pragma once

#include <cstdint>

#include "avx2_target.h"
#include "avx512_target.h"
#include "vec128.h"

namespace cm {

// The Vec128 ones exist where the 128-bit layer does (PLATFORM_VEC128), the
// Avx2 and Avx512 ones on x86-64 only; the Avx2 ones need a processor with AVX2, the Avx512 ones one
// with the AVX-512 kernel path.
int32_t dot48Portable(const int16_t* x, const int16_t* w);
int32_t dot16Portable(const int16_t* x, const int16_t* w);
void train48Portable(const int16_t* x, int16_t* w, int32_t err);
void train16Portable(const int16_t* x, int16_t* w, int32_t err);
#ifdef PLATFORM_VEC128
int32_t dot48Vec128(const int16_t* x, const int16_t* w);
int32_t dot16Vec128(const int16_t* x, const int16_t* w);
void train48Vec128(const int16_t* x, int16_t* w, int32_t err);
void train16Vec128(const int16_t* x, int16_t* w, int32_t err);
#endif
#ifdef __x86_64__
CM_AVX2 int32_t dot48Avx2(const int16_t* x, const int16_t* w);
CM_AVX2 int32_t dot16Avx2(const int16_t* x, const int16_t* w);
CM_AVX2 void train48Avx2(const int16_t* x, int16_t* w, int32_t err);
CM_AVX2 void train16Avx2(const int16_t* x, int16_t* w, int32_t err);
CM_AVX512 int32_t dot48Avx512(const int16_t* x, const int16_t* w);
CM_AVX512 int32_t dot16Avx512(const int16_t* x, const int16_t* w);
CM_AVX512 void train48Avx512(const int16_t* x, int16_t* w, int32_t err);
CM_AVX512 void train16Avx512(const int16_t* x, int16_t* w, int32_t err);
#endif

}  // namespace cm
