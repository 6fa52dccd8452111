// The three builds of the pixel loop; codeRows picks one at run time.
#pragma once

#include <cstdint>

#include "avx2_target.h"
#include "avx512_target.h"
#include "code_image.h"

namespace cm {

void encodeRowsPortable(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows);
void decodeRowsPortable(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows);
CM_AVX2 void encodeRowsAvx2(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows);
CM_AVX2 void decodeRowsAvx2(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows);
CM_AVX512 void encodeRowsAvx512(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows);
CM_AVX512 void decodeRowsAvx512(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows);

}  // namespace cm
