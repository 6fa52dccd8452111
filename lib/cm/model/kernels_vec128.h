// 128-bit versions of the mixer kernels, written once over the vector layer of
// platform/vec128.h: SSE2 on x86-64, NEON on AArch64, SIMD128 in WebAssembly.
// They need no processor check on any of these targets. A 48-lane vector is
// six vectors of eight lanes.
#pragma once

#include <cstdint>

#include "model.h"
#include "squash.h"
#include "vec128.h"

#ifdef PLATFORM_VEC128

namespace cm {

namespace {

using platform::I16x8;
using platform::I32x4;

constexpr uint32_t VECTORS48 = MIXER_INPUTS / 8;

struct Lanes48x8 {
    I16x8 v[VECTORS48];
};

inline Lanes48x8 load48(const int16_t* p) {
    Lanes48x8 x;
    for (uint32_t k = 0; k < VECTORS48; k++) x.v[k] = platform::loadI16x8(p + 8 * k);
    return x;
}

// Four 32-bit partial sums of the 24 pair sums of x and the weights at w,
// each pair shifted by 8 before any addition as the format requires.
inline I32x4 pairSums48(const Lanes48x8& x, const int16_t* w) {
    I32x4 sum = platform::pairSums(x.v[0], platform::loadI16x8(w)) >> 8;
    for (uint32_t k = 1; k < VECTORS48; k++)
        sum += platform::pairSums(x.v[k], platform::loadI16x8(w + 8 * k)) >> 8;
    return sum;
}

// One lane step of the weight update; x2 is the input doubled with saturation.
inline I16x8 trainedWeights(I16x8 w, I16x8 x2, I16x8 e) {
    const I16x8 t = platform::addSaturate(platform::mulHigh(x2, e), platform::splatI16x8(1)) >> 1;
    return platform::addSaturate(w, t);
}

inline int32_t dotVec128(const int16_t* x, const int16_t* w, uint32_t lanes) {
    I32x4 sum = {};
    for (uint32_t i = 0; i < lanes; i += 8)
        sum += platform::pairSums(platform::loadI16x8(x + i), platform::loadI16x8(w + i)) >> 8;
    return platform::sumLanes(sum);
}

inline void trainVec128(const int16_t* x, int16_t* w, uint32_t lanes, int32_t err) {
    const I16x8 e = platform::splatI16x8(int16_t(err));
    for (uint32_t i = 0; i < lanes; i += 8) {
        const I16x8 xv = platform::loadI16x8(x + i);
        platform::storeI16x8(w + i,
                             trainedWeights(platform::loadI16x8(w + i), platform::addSaturate(xv, xv), e));
    }
}

// x / 4 truncated toward zero: negative lanes are raised by 3 before the shift.
inline I16x8 quarter(I16x8 x) { return (x + I16x8(platform::U16x8(x >> 15) >> 14)) >> 2; }

// The context-table elements of the state at position for lanes
// 1..slotCount, one load each; lane 0 and the lanes above slotCount are 0.
// There is no gather instruction here, and reading the next bit's words ahead
// as the AVX2 path does cost more than it hid: no faster on x86-64, and twice
// as slow in WebAssembly.
inline Lanes48x8 readLanes(const Model& m, uint32_t position) {
    const int16_t* state = m.contextTable + position;
    const uint32_t* blocks = m.laneBlock;
    const int32_t lanes = m.slotCount;
    alignas(16) int16_t values[MIXER_INPUTS] = {};
    for (int32_t j = 1; j <= lanes; j++) values[j] = state[blocks[j]];
    return load48(values);
}

struct Vec128Mixer {
    struct Held {};  // everything lives in the Model

    // Reads the elements for the state at position of every slot's block into
    // the inputs, runs both mixer stages and returns the final probability.
    // Leaves what the training needs in the Model.
    static int32_t mix(Model& m, uint32_t position, uint32_t /*nextPair*/, Held&) {
        // Locals: the vector stores below could alias the Model.
        uint32_t sets[SELECTOR_COUNT];
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) sets[i] = m.selected[i] * MIXER_INPUTS;
        const int16_t* const weights = m.mixerWeights;

        const Lanes48x8 raw = readLanes(m, position);
        Lanes48x8 x;
        for (uint32_t k = 0; k < VECTORS48; k++) {
            x.v[k] = quarter(raw.v[k]);
            platform::storeI16x8(m.laneValues + 8 * k, raw.v[k]);
        }
        x.v[0][0] = int16_t(BIAS_INPUT);  // lane 0 was read as 0
        for (uint32_t k = 0; k < VECTORS48; k++) platform::storeI16x8(m.inputs + 8 * k, x.v[k]);

        I32x4 s[8];
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) s[i] = pairSums48(x, weights + sets[i]);
        s[7] = I32x4{};
        const I32x4 d0 = platform::sumEach4(s[0], s[1], s[2], s[3]) >> 8;
        const I32x4 d1 = platform::sumEach4(s[4], s[5], s[6], s[7]) >> 8;

        // The low 16 bits of each first-stage result go on (lane 7 is 0,
        // lanes 8..15 stay 0); the probabilities see all of them.
        const I16x8 stage2 = platform::low16(d0, d1);
        platform::storeI16x8(m.stage2Inputs, stage2);
        const int32_t final =
            platform::sumLanes(
                platform::pairSums(stage2, platform::loadI16x8(weights + STAGE2_WEIGHT_OFFSET)) >> 8) >>
            8;
        for (uint32_t i = 0; i < 4; i++) m.setProbs[i] = squash(d0[i]);
        for (uint32_t i = 0; i < 3; i++) m.setProbs[4 + i] = squash(d1[i]);
        m.finalProb = squash(final);
        return m.finalProb;
    }

    // Trains both stages towards target (0 or 4096), each first-stage set
    // with its own learning rate. Lanes 8..15 of the second stage have
    // input 0, which leaves their weights as they are.
    static void trainMixer(Model& m, int32_t target, const Held&) {
        const int32_t err[SELECTOR_COUNT] = {(target - m.setProbs[0]) / 3, target - m.setProbs[1],
                                             4 * (target - m.setProbs[2]), 3 * (target - m.setProbs[3]),
                                             4 * (target - m.setProbs[4]), 6 * (target - m.setProbs[5]),
                                             target - m.setProbs[6]};
        trainSets(m.inputs, m.mixerWeights, m.selected, err);
        const I16x8 s = platform::loadI16x8(m.stage2Inputs);
        int16_t* w2 = m.mixerWeights + STAGE2_WEIGHT_OFFSET;
        platform::storeI16x8(w2, trainedWeights(platform::loadI16x8(w2), platform::addSaturate(s, s),
                                                platform::splatI16x8(int16_t(target - m.finalProb))));
    }

    // Trains the seven selected first-stage sets on the inputs, set i with
    // err[i].
    static void trainSets(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                          const int32_t* err) {
        Lanes48x8 x2 = load48(inputs);
        for (I16x8& v : x2.v) v = platform::addSaturate(v, v);
        // Locals: the weight stores below could alias the selections.
        uint32_t sets[SELECTOR_COUNT];
        int16_t e[SELECTOR_COUNT];
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) {
            sets[i] = selected[i] * MIXER_INPUTS;
            e[i] = int16_t(err[i]);
        }
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) {
            const I16x8 ev = platform::splatI16x8(e[i]);
            int16_t* w = weights + sets[i];
            for (uint32_t k = 0; k < VECTORS48; k++)
                platform::storeI16x8(w + 8 * k, trainedWeights(platform::loadI16x8(w + 8 * k), x2.v[k], ev));
        }
    }

    // Moves the elements read for this bit by e, within +-TABLE_LIMIT. The
    // saturating add cannot change the outcome: the clamp is far inside it.
    static void updateTable(Model& m, uint32_t position, int32_t e) {
        const I16x8 step = platform::splatI16x8(int16_t(e));
        const I16x8 hi = platform::splatI16x8(TABLE_LIMIT), lo = platform::splatI16x8(-TABLE_LIMIT);
        alignas(16) int16_t updated[MIXER_INPUTS];
        for (uint32_t k = 0; k < VECTORS48; k++) {
            const I16x8 r = platform::loadI16x8(m.laneValues + 8 * k);
            platform::storeI16x8(
                updated + 8 * k,
                platform::minLanes(platform::maxLanes(platform::addSaturate(r, step), lo), hi));
        }
        int16_t* state = m.contextTable + position;
        const uint32_t* blocks = m.laneBlock;  // locals: the stores below could alias the Model
        const int32_t lanes = m.slotCount;
        for (int32_t j = 1; j <= lanes; j++) state[blocks[j]] = updated[j];
    }

    // The seven first-stage dot products, for tests of the fused form.
    static void dotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                              int32_t* out) {
        const Lanes48x8 x = load48(inputs);
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++)
            out[i] = platform::sumLanes(pairSums48(x, weights + selected[i] * MIXER_INPUTS));
    }

    // The first-stage training with the errors given, for tests of the fused
    // form: the same loop as trainMixer's.
    static void trainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                const int32_t* err) {
        trainSets(inputs, weights, selected, err);
    }
};

}  // namespace

}  // namespace cm

#endif
