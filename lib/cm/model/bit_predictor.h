// The bit predictor: context-table predictions for the current partial byte,
// mixed by seven selected first-stage weight sets and one second-stage set,
// then trained with the coded bit.
#pragma once

#include <cstdint>

#include "arith.h"
#include "model.h"

namespace cm {

// Set ranges of the seven selectors, in selector order.
constexpr uint32_t SELECTOR_BASE[SELECTOR_COUNT] = {0, 256, 384, 4480, 4992, 5024, 5280};

// Single bits on the portable kernels, for tests and tools; the pixel loop
// inlines its own forms (bit_step.h).
int32_t predictBit(Model& model);
void updateModel(Model& model, int32_t bit, int32_t rateShift);
void encodeSampleBit(arith::ArithEncoder& enc, uint32_t bitValue, int32_t rateShift);
int32_t decodeSampleBit(arith::ArithDecoder& dec, int32_t rateShift);

}  // namespace cm
