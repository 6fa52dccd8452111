// Per-sample context of the pixel loop: the mixer context word and the
// predictor slots, computed from samples both coder directions already know.
#pragma once

#include <cstdint>

#include "model.h"

namespace cm {

constexpr int32_t CHANNEL_R = 0;
constexpr int32_t CHANNEL_B = 1;
constexpr int32_t CHANNEL_G = 2;

// What the bit predictor needs of one sample, as the Model holds it.
struct SampleContext {
    uint32_t mixerContext;
    int32_t slotCount;                             // n: 37 in the G plane, 44 otherwise
    uint32_t slots[MAX_SLOTS];                     // value x 11264 + k, k < n
    alignas(32) uint32_t laneBlock[MIXER_INPUTS];  // see Model::laneBlock
};

// The context of the sample of channel c at (x, y). It depends only on the
// image, so the encoder may compute it ahead of time.
void computeContexts(SampleContext& context, const uint8_t* image, uint32_t width, uint32_t height,
                     int32_t channel, uint32_t x, uint32_t y);

inline void loadContexts(Model& model, const SampleContext& context) {
    model.mixerContext = context.mixerContext;
    for (uint32_t k = 0; k < MAX_SLOTS; k++) model.slots[k] = context.slots[k];
    for (uint32_t j = 0; j < MIXER_INPUTS; j++) model.laneBlock[j] = context.laneBlock[j];
    model.slotCount = context.slotCount;
}

// Writes mixerContext, slots 0..n-1 and slotCount = n into the Model.
void buildContexts(Model& model, const uint8_t* image, uint32_t width, uint32_t height, int32_t channel,
                   uint32_t x, uint32_t y);

// Shift of the context-table step for bit position bit (7..0) in row y.
int32_t rateShift(int32_t bit, uint32_t y);

}  // namespace cm
