// Portable versions of the mixer kernels. They define the arithmetic; the AVX2
// versions must give the same bits.
#pragma once

#include <cstdint>

#include "model.h"
#include "squash.h"

namespace cm {

static inline int16_t saturate16(int32_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Each lane pair is summed modulo 2^32 and shifted by 8 before the pairs are
// added, as the vector multiply-add does.
static inline int32_t dotPortable(const int16_t* x, const int16_t* w, uint32_t lanes) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < lanes; i += 2) {
        const uint32_t pair = uint32_t(int32_t(x[i]) * w[i]) + uint32_t(int32_t(x[i + 1]) * w[i + 1]);
        sum += uint32_t(int32_t(pair) >> 8);
    }
    return int32_t(sum);
}

static inline void trainPortable(const int16_t* x, int16_t* w, uint32_t lanes, int32_t err) {
    const int32_t e = int16_t(err);
    for (uint32_t i = 0; i < lanes; i++) {
        int32_t t = saturate16(int32_t(x[i]) * 2);
        t = (t * e) >> 16;
        t = saturate16(t + 1) >> 1;
        w[i] = saturate16(w[i] + t);
    }
}

// The vector work of one bit on the portable kernels. In an unnamed namespace so
// that the pixel loop instantiated with it stays local to its translation unit
// and can never be merged with the AVX2 instantiation.
namespace {

struct PortableMixer {
    struct Held {};  // everything lives in the Model

    // Reads the elements for the state at position (statePosition) of every
    // slot's block into the inputs, runs both mixer stages and returns the
    // final probability. (Reading ahead, nextPair, is left to the vector paths.)
    static int32_t mix(Model& m, uint32_t position, uint32_t /*nextPair*/, Held&) {
        const int16_t* state = m.contextTable + position;
        const uint32_t* blocks = m.laneBlock;
        const int32_t lanes = m.slotCount;
        m.inputs[0] = BIAS_INPUT;
        for (int32_t j = 1; j <= lanes; j++) {
            const int16_t v = state[blocks[j]];
            m.laneValues[j] = v;
            m.inputs[j] = int16_t(v / 4);  // a quarter, truncated toward zero
        }
        int32_t sums[8];
        dotFirstStage(m.inputs, m.mixerWeights, m.selected, sums);
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) {
            const int32_t d = sums[i] >> 8;
            m.stage2Inputs[i] = int16_t(d);  // the low 16 bits go on; the probability sees all
            m.setProbs[i] = squash(d);
        }
        m.finalProb =
            squash(dotPortable(m.stage2Inputs, m.mixerWeights + STAGE2_WEIGHT_OFFSET, STAGE2_INPUTS) >> 8);
        return m.finalProb;
    }

    // Moves the elements read for this bit by e, within +-TABLE_LIMIT.
    static void updateTable(Model& m, uint32_t position, int32_t e) {
        int16_t* state = m.contextTable + position;
        const uint32_t* blocks = m.laneBlock;  // locals: the stores below could alias the Model
        const int16_t* values = m.laneValues;
        const int32_t lanes = m.slotCount;
        for (int32_t j = 1; j <= lanes; j++) {
            int32_t v = values[j] + e;
            v = v > TABLE_LIMIT ? TABLE_LIMIT : (v < -TABLE_LIMIT ? -TABLE_LIMIT : v);
            state[blocks[j]] = int16_t(v);
        }
    }

    // Trains both stages towards target (0 or 4096), each first-stage set
    // with its own learning rate.
    static void trainMixer(Model& m, int32_t target, const Held&) {
        const int32_t err[SELECTOR_COUNT] = {(target - m.setProbs[0]) / 3, target - m.setProbs[1],
                                             4 * (target - m.setProbs[2]), 3 * (target - m.setProbs[3]),
                                             4 * (target - m.setProbs[4]), 6 * (target - m.setProbs[5]),
                                             target - m.setProbs[6]};
        trainFirstStage(m.inputs, m.mixerWeights, m.selected, err);
        trainPortable(m.stage2Inputs, m.mixerWeights + STAGE2_WEIGHT_OFFSET, STAGE2_INPUTS,
                      target - m.finalProb);
    }

    // out[i] = dot48(inputs, set selected[i]) for the seven first-stage sets.
    static void dotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                              int32_t* out) {
        for (uint32_t i = 0; i < 7; i++)
            out[i] = dotPortable(inputs, weights + selected[i] * 48, MIXER_INPUTS);
    }
    static void trainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                const int32_t* err) {
        for (uint32_t i = 0; i < 7; i++)
            trainPortable(inputs, weights + selected[i] * 48, MIXER_INPUTS, err[i]);
    }
};

}  // namespace

}  // namespace cm
