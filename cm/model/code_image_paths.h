// The three builds of the pixel loop; codeImage picks one at run time.
#pragma once

#include <cstdint>

#include "arith.h"
#include "avx2_target.h"
#include "avx512_target.h"

namespace cm {

// The portable builds carry no target attribute and can run on any processor.
void encodeImagePortable(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height);
void decodeImagePortable(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height);
// CM_AVX2 comes from avx2_target.h; codeImage calls these only when activeKernelPath() gives AVX2.
CM_AVX2 void encodeImageAvx2(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height);
CM_AVX2 void decodeImageAvx2(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height);
// CM_AVX512 builds; codeImage calls them only when the active path is AVX512.
CM_AVX512 void encodeImageAvx512(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width,
                                 uint32_t height);
CM_AVX512 void decodeImageAvx512(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height);

}  // namespace cm
