// The coding loop over planes G, B, R, rows and pixels, shared by both
// directions and by the trace tool. Observer receives each sample's context
// and each bit's probability; NoObserver compiles to nothing.
//
// Context-table lines are requested well before use: a sample reads one line
// per slot for bits 7..3 and one for bits 2..0, chosen by bits 7..5 (see
// statePosition). The encoder computes the next sample's context while coding
// the current one and requests both its lines; the decoder cannot, but it
// learns the second line two bits before it needs it.
#pragma once

#include <cstdint>

#include "bit_step.h"
#include "contexts.h"

namespace cm {

namespace {

struct NoObserver {
    void sample(const Model&, int32_t, uint32_t, uint32_t) {}
    void bit(int32_t) {}
    void sampleDone() {}
};

constexpr int32_t PLANE_ORDER[3] = {CHANNEL_G, CHANNEL_B, CHANNEL_R};

inline void startSample(Model& m) {
    m.slotCount = 0;
    m.partial = 1;
    m.bitCount = 0;
}

template <class Mixer, class Observer>
void encodePlanes(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height,
                  Observer& obs) {
    Model& m = *enc.model;
    SampleContext contexts[2] = {};
    uint32_t current = 0;
    computeContexts(contexts[0], image, width, height, PLANE_ORDER[0], 0, 0);
    for (uint32_t plane = 0; plane < 3; plane++) {
        const int32_t channel = PLANE_ORDER[plane];
        for (uint32_t y = 0; y < height; y++) {
            int32_t shifts[8];
            for (int32_t i = 0; i < 8; i++) shifts[i] = rateShift(i, y);
            const uint8_t* sample = image + uint64_t(y) * width * 3 + channel;
            for (uint32_t x = 0; x < width; x++, sample += 3) {
                uint32_t nextPlane = plane, nextX = x + 1, nextY = y;
                if (nextX == width) {
                    nextX = 0;
                    if (++nextY == height) {
                        nextY = 0;
                        nextPlane++;
                    }
                }
                startSample(m);
                loadContexts(m, contexts[current]);
                SampleContext& next = contexts[current ^ 1];
                current ^= 1;
                obs.sample(m, channel, x, y);
                const uint32_t value = *sample;
                const uint32_t nextValue =
                    nextPlane < 3 ? image[(uint64_t(nextY) * width + nextX) * 3 + PLANE_ORDER[nextPlane]] : 0;
                // The next sample's lines, half a slot set per bit, from bit 3 on.
                const uint32_t ahead[2] = {0, lowBitsLine(nextValue >> 5)};
                for (int32_t i = 7; i >= 0; i--) {
                    const uint32_t step = uint32_t(7 - i);
                    if (step == 3 && nextPlane < 3)
                        computeContexts(next, image, width, height, PLANE_ORDER[nextPlane], nextX, nextY);
                    if (step >= 4 && nextPlane < 3)
                        prefetchHalf(m.contextTable, next.laneBlock, next.slotCount, step & 1,
                                     ahead[(step - 4) / 2]);
                    encodeSampleBitWith<Mixer>(enc, value & (1u << i), shifts[i]);
                    obs.bit(m.prob);
                }
                obs.sampleDone();
            }
        }
    }
}

template <class Mixer, class Observer>
void decodePlanes(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height, Observer& obs) {
    Model& m = *dec.model;
    SampleContext context{};
    for (int32_t channel : PLANE_ORDER) {
        for (uint32_t y = 0; y < height; y++) {
            int32_t shifts[8];
            for (int32_t i = 0; i < 8; i++) shifts[i] = rateShift(i, y);
            uint8_t* sample = image + uint64_t(y) * width * 3 + channel;
            for (uint32_t x = 0; x < width; x++, sample += 3) {
                startSample(m);
                computeContexts(context, image, width, height, channel, x, y);
                loadContexts(m, context);
                obs.sample(m, channel, x, y);
                // value holds the bits above bit i.
                uint32_t value = 0;
                for (int32_t i = 7; i >= 0; i--) {
                    const uint32_t step = uint32_t(7 - i);
                    const int16_t* table = m.contextTable;
                    if (step == 0) prefetchLanes(table, m.laneBlock, 1, m.slotCount, 0);
                    // value holds bits 7..5 from step 3 on; their line is read from step 5.
                    if (step == 3 || step == 4)
                        prefetchHalf(table, m.laneBlock, m.slotCount, step & 1,
                                     lowBitsLine(value >> (step - 3)));
                    value = value * 2 + uint32_t(decodeSampleBitWith<Mixer>(dec, shifts[i]));
                    obs.bit(m.prob);
                }
                // Later contexts read this sample.
                *sample = uint8_t(value);
                obs.sampleDone();
            }
        }
    }
}

}  // namespace

}  // namespace cm
