// The builds of the pixel loop; codeRows picks one at run time. The 128-bit
// build exists where the 128-bit layer does (PLATFORM_VEC128), the AVX2 and
// AVX-512 builds on x86-64 only.
#pragma once

#include <cstdint>

#include "avx2_target.h"
#include "avx512_target.h"
#include "code_image.h"
#include "vec128.h"

namespace cm {

void encodeRowsPortable(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows);
void decodeRowsPortable(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows);
#ifdef PLATFORM_VEC128
void encodeRowsVec128(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows);
void decodeRowsVec128(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows);
#endif
#ifdef __x86_64__
CM_AVX2 void encodeRowsAvx2(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows);
CM_AVX2 void decodeRowsAvx2(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows);
CM_AVX512 void encodeRowsAvx512(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows);
CM_AVX512 void decodeRowsAvx512(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows);
#endif

}  // namespace cm
