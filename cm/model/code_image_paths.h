// The two builds of the pixel loop; codeImage picks one at run time.
#pragma once

#include <cstdint>

#include "arith.h"

void encodeImagePortable(ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height);
void decodeImagePortable(ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height);
void encodeImageAvx2(ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height);
void decodeImageAvx2(ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height);
