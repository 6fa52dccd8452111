// The image coding loop: every sample of the G, B and R planes, row by row,
// eight bits each, through the bit predictor and the arithmetic coder.
#pragma once

#include <cstdint>

#include "arith.h"

namespace cm {

// image: width x 3 x height bytes, channels R, B, G per pixel (after the
// channel swap); width and height at least 1. The coder's model field points
// at an initialised Model.
void codeImage(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height);
// Stores each decoded sample into image before the next one is modelled.
void codeImage(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height);

}  // namespace cm
