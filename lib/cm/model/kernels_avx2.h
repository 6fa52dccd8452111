// AVX2 versions of the mixer kernels. Every function here is marked CM_AVX2
// and may be entered only after the run-time check of the processor.
#pragma once

#ifdef __x86_64__

#include <climits>
#include <cstdint>

#include "avx2_target.h"
#include "model.h"
#include "squash.h"
#include "vector_intrinsics.h"

namespace cm {

namespace {

// Eight 32-bit pair sums, each already shifted by 8 as the format requires.
CM_AVX2 inline __m256i pairSums48(__m256i x0, __m256i x1, __m256i x2, const int16_t* w) {
    const __m256i* wv = reinterpret_cast<const __m256i*>(w);
    const __m256i a = _mm256_srai_epi32(_mm256_madd_epi16(x0, _mm256_load_si256(wv)), 8);
    const __m256i b = _mm256_srai_epi32(_mm256_madd_epi16(x1, _mm256_load_si256(wv + 1)), 8);
    const __m256i c = _mm256_srai_epi32(_mm256_madd_epi16(x2, _mm256_load_si256(wv + 2)), 8);
    return _mm256_add_epi32(_mm256_add_epi32(a, b), c);
}

CM_AVX2 inline int32_t horizontalSum(__m256i v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

// One lane step of the weight update; x2 is the input doubled with saturation.
CM_AVX2 inline __m256i trainedWeights(__m256i w, __m256i x2, __m256i e) {
    const __m256i t =
        _mm256_srai_epi16(_mm256_adds_epi16(_mm256_mulhi_epi16(x2, e), _mm256_set1_epi16(1)), 1);
    return _mm256_adds_epi16(w, t);
}

CM_AVX2 inline int32_t dot48Vector(const int16_t* x, const int16_t* w) {
    const __m256i* xv = reinterpret_cast<const __m256i*>(x);
    return horizontalSum(
        pairSums48(_mm256_load_si256(xv), _mm256_load_si256(xv + 1), _mm256_load_si256(xv + 2), w));
}

CM_AVX2 inline int32_t dot16Vector(const int16_t* x, const int16_t* w) {
    const __m256i p = _mm256_madd_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(x)),
                                        _mm256_load_si256(reinterpret_cast<const __m256i*>(w)));
    return horizontalSum(_mm256_srai_epi32(p, 8));
}

CM_AVX2 inline void trainVector(const int16_t* x, int16_t* w, uint32_t vectors, int32_t err) {
    const __m256i e = _mm256_set1_epi16(int16_t(err));
    for (uint32_t i = 0; i < vectors; i++) {
        const __m256i xv = _mm256_load_si256(reinterpret_cast<const __m256i*>(x) + i);
        __m256i* wv = reinterpret_cast<__m256i*>(w) + i;
        _mm256_store_si256(wv, trainedWeights(_mm256_load_si256(wv), _mm256_adds_epi16(xv, xv), e));
    }
}

// Sign-extends the low 16 bits of every 32-bit lane.
CM_AVX2 inline __m256i low16(__m256i v) { return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16); }

// Sixteen 32-bit values within the 16-bit range, in order, as 16-bit lanes.
CM_AVX2 inline __m256i pack16(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// For lanes 1..slotCount, the 32-bit word at the even position pair of every
// slot's block: the elements of the two states there (model.h); the other
// lanes 0. Eight lanes per vector.
CM_AVX2 inline void gatherWords(const Model& m, uint32_t pair, __m256i words[6]) {
    // Lane numbers, with lane 0 (the bias) beyond any slot count.
    alignas(32) static constexpr int32_t LANE_NUMBERS[MIXER_INPUTS] = {
        INT32_MAX, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
        16,        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
        32,        33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
    const int* state = reinterpret_cast<const int*>(m.contextTable + pair);
    const __m256i limit = _mm256_set1_epi32(m.slotCount + 1);
    for (uint32_t v = 0; v < 6; v++) {
        const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(LANE_NUMBERS + 8 * v));
        const __m256i inUse = _mm256_cmpgt_epi32(limit, lanes);
        const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.laneBlock + 8 * v));
        words[v] = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), state, index, inUse, 2);
    }
}

// The 48 input lanes for the state at position, from the words of its pair:
// the high halves for an odd position, the low ones for an even one.
CM_AVX2 inline void pickLanes(const __m256i words[6], uint32_t position, __m256i raw[3]) {
    const __m128i up = _mm_cvtsi32_si128(int32_t(16 - 16 * (position & 1)));
    for (uint32_t v = 0; v < 3; v++)
        raw[v] = pack16(_mm256_srai_epi32(_mm256_sll_epi32(words[2 * v], up), 16),
                        _mm256_srai_epi32(_mm256_sll_epi32(words[2 * v + 1], up), 16));
}

// x / 4 truncated toward zero: negative lanes are raised by 3 before the shift.
CM_AVX2 inline __m256i quarter(__m256i x) {
    return _mm256_srai_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(_mm256_srai_epi16(x, 15), 14)), 2);
}

// Seven first-stage pair-sum totals (lane 7 is 0) for inputs held in registers.
CM_AVX2 inline __m256i firstStageSums(__m256i x0, __m256i x1, __m256i x2, const int16_t* weights,
                                      const uint32_t* selected) {
    const __m256i s0 = pairSums48(x0, x1, x2, weights + selected[0] * 48);
    const __m256i s1 = pairSums48(x0, x1, x2, weights + selected[1] * 48);
    const __m256i s2 = pairSums48(x0, x1, x2, weights + selected[2] * 48);
    const __m256i s3 = pairSums48(x0, x1, x2, weights + selected[3] * 48);
    const __m256i s4 = pairSums48(x0, x1, x2, weights + selected[4] * 48);
    const __m256i s5 = pairSums48(x0, x1, x2, weights + selected[5] * 48);
    const __m256i s6 = pairSums48(x0, x1, x2, weights + selected[6] * 48);
    const __m256i h0123 = _mm256_hadd_epi32(_mm256_hadd_epi32(s0, s1), _mm256_hadd_epi32(s2, s3));
    const __m256i h456 =
        _mm256_hadd_epi32(_mm256_hadd_epi32(s4, s5), _mm256_hadd_epi32(s6, _mm256_setzero_si256()));
    return _mm256_add_epi32(_mm256_permute2x128_si256(h0123, h456, 0x20),
                            _mm256_permute2x128_si256(h0123, h456, 0x31));
}

// Trains the seven selected first-stage sets on the inputs; 32-bit lane i of
// err holds set i's error in both 16-bit halves, so that one permute spreads
// it over a whole vector.
[[gnu::always_inline]] CM_AVX2 inline void trainSets(const int16_t* inputs, int16_t* weights,
                                                     const uint32_t* selected, __m256i err) {
    const __m256i* xv = reinterpret_cast<const __m256i*>(inputs);
    const __m256i a = _mm256_load_si256(xv), b = _mm256_load_si256(xv + 1), c = _mm256_load_si256(xv + 2);
    const __m256i x0 = _mm256_adds_epi16(a, a), x1 = _mm256_adds_epi16(b, b), x2 = _mm256_adds_epi16(c, c);
    // Locals: the weight stores below could alias the selections.
    uint32_t sets[SELECTOR_COUNT];
    for (uint32_t i = 0; i < SELECTOR_COUNT; i++) sets[i] = selected[i] * MIXER_INPUTS;
    for (uint32_t i = 0; i < SELECTOR_COUNT; i++) {
        const __m256i e = _mm256_permutevar8x32_epi32(err, _mm256_set1_epi32(int32_t(i)));
        __m256i* wv = reinterpret_cast<__m256i*>(weights + sets[i]);
        _mm256_store_si256(wv, trainedWeights(_mm256_load_si256(wv), x0, e));
        _mm256_store_si256(wv + 1, trainedWeights(_mm256_load_si256(wv + 1), x1, e));
        _mm256_store_si256(wv + 2, trainedWeights(_mm256_load_si256(wv + 2), x2, e));
    }
}

struct Avx2Mixer {
    struct Held {};  // everything lives in the Model

    // Takes the inputs for the state at position from the words read ahead
    // (the first bit of a sample reads its own), reads the words of nextPair
    // for the next bit, runs both mixer stages with the inputs and the
    // first-stage results in registers, and returns the final probability.
    // Leaves what the training needs in the Model.
    CM_AVX2 static int32_t mix(Model& m, uint32_t position, uint32_t nextPair, Held&) {
        __m256i* ahead = reinterpret_cast<__m256i*>(m.laneWords);
        __m256i words[6];
        if (position == 1)
            gatherWords(m, 0, words);
        else
            for (uint32_t v = 0; v < 6; v++) words[v] = _mm256_load_si256(ahead + v);
        if (nextPair != NO_NEXT_PAIR) {
            __m256i next[6];
            gatherWords(m, nextPair, next);
            for (uint32_t v = 0; v < 6; v++) _mm256_store_si256(ahead + v, next[v]);
        }
        __m256i raw[3];
        pickLanes(words, position, raw);
        __m256i* laneValues = reinterpret_cast<__m256i*>(m.laneValues);
        __m256i* inputs = reinterpret_cast<__m256i*>(m.inputs);
        const __m256i bias = _mm256_setr_epi16(BIAS_INPUT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i x0 = _mm256_add_epi16(quarter(raw[0]), bias);  // lane 0 was gathered as 0
        const __m256i x1 = quarter(raw[1]);
        const __m256i x2 = quarter(raw[2]);
        for (uint32_t v = 0; v < 3; v++) _mm256_store_si256(laneValues + v, raw[v]);
        _mm256_store_si256(inputs, x0);
        _mm256_store_si256(inputs + 1, x1);
        _mm256_store_si256(inputs + 2, x2);

        const __m256i d = _mm256_srai_epi32(firstStageSums(x0, x1, x2, m.mixerWeights, m.selected), 8);
        const __m256i stage2 = pack16(low16(d), _mm256_setzero_si256());
        _mm256_store_si256(reinterpret_cast<__m256i*>(m.stage2Inputs), stage2);
        const __m256i w2 =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(m.mixerWeights + STAGE2_WEIGHT_OFFSET));
        const int32_t final = horizontalSum(_mm256_srai_epi32(_mm256_madd_epi16(stage2, w2), 8)) >> 8;

        // squash of all seven at once; lane 7 carries the final probability,
        // so that setProbs and finalProb are written by one store.
        const __m256i index = _mm256_add_epi32(
            _mm256_min_epi32(_mm256_max_epi32(d, _mm256_set1_epi32(-2048)), _mm256_set1_epi32(2047)),
            _mm256_set1_epi32(2048));
        const int32_t p = squash(final);
        const __m256i probs =
            _mm256_blend_epi32(_mm256_i32gather_epi32(squashClamped, index, 4), _mm256_set1_epi32(p), 0x80);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(m.setProbs), probs);
        return p;
    }

    // Trains both stages towards target (0 or 4096). The eight errors (the
    // seven first-stage sets at their rates, then the second stage) are formed
    // side by side, each 32-bit lane holding its error in both halves, so that
    // one permute spreads an error over a whole vector.
    CM_AVX2 static void trainMixer(Model& m, int32_t target, const Held&) {
        const __m256i probs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.setProbs));
        const __m256i diff = _mm256_sub_epi32(_mm256_set1_epi32(target), probs);  // within +-4095
        const __m256i both = _mm256_blend_epi16(diff, _mm256_slli_epi32(diff, 16), 0xAA);
        const __m256i rates = _mm256_setr_epi16(1, 1, 1, 1, 4, 4, 3, 3, 4, 4, 6, 6, 1, 1, 1, 1);
        // Set 0 learns at a third, truncated toward zero: 21846 / 65536 is just
        // above 1/3, and negative lanes are raised by one.
        const __m256i third =
            _mm256_sub_epi16(_mm256_mulhi_epi16(both, _mm256_set1_epi16(21846)), _mm256_srai_epi16(both, 15));
        const __m256i err = _mm256_blend_epi32(_mm256_mullo_epi16(both, rates), third, 0x01);

        // Local: the weight stores below could alias the Model.
        int16_t* const weights = m.mixerWeights;
        const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.stage2Inputs));
        trainSets(m.inputs, weights, m.selected, err);
        const __m256i e2 = _mm256_permutevar8x32_epi32(err, _mm256_set1_epi32(7));
        __m256i* w2 = reinterpret_cast<__m256i*>(weights + STAGE2_WEIGHT_OFFSET);
        _mm256_store_si256(w2, trainedWeights(_mm256_load_si256(w2), _mm256_adds_epi16(s, s), e2));
    }

    // Moves the elements read for this bit by e, within +-TABLE_LIMIT. The
    // saturating add cannot change the outcome: the clamp is far inside it.
    CM_AVX2 static void updateTable(Model& m, uint32_t position, int32_t e) {
        const __m256i step = _mm256_set1_epi16(int16_t(e));
        const __m256i hi = _mm256_set1_epi16(TABLE_LIMIT), lo = _mm256_set1_epi16(-TABLE_LIMIT);
        alignas(32) int16_t updated[MIXER_INPUTS];
        for (uint32_t v = 0; v < 3; v++) {
            const __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.laneValues) + v);
            _mm256_store_si256(reinterpret_cast<__m256i*>(updated) + v,
                               _mm256_min_epi16(_mm256_max_epi16(_mm256_adds_epi16(r, step), lo), hi));
        }
        // Unrolled by four: this loop stores up to 44 scattered elements per bit.
        int16_t* state = m.contextTable + position;
        const uint32_t* blocks = m.laneBlock;  // locals: the stores below could alias the Model
        const int32_t lanes = m.slotCount;
        int32_t j = 1;
        for (; j + 3 <= lanes; j += 4) {
            state[blocks[j]] = updated[j];
            state[blocks[j + 1]] = updated[j + 1];
            state[blocks[j + 2]] = updated[j + 2];
            state[blocks[j + 3]] = updated[j + 3];
        }
        for (; j <= lanes; j++) state[blocks[j]] = updated[j];
    }

    // The seven first-stage dot products, for tests of the fused form.
    CM_AVX2 static void dotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                                      int32_t* out) {
        const __m256i* xv = reinterpret_cast<const __m256i*>(inputs);
        const __m256i sums = firstStageSums(_mm256_load_si256(xv), _mm256_load_si256(xv + 1),
                                            _mm256_load_si256(xv + 2), weights, selected);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), sums);
    }

    // The first-stage training with the errors given, for tests of the fused
    // form: the same loop as trainMixer's.
    CM_AVX2 static void trainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                        const int32_t* err) {
        const __m256i low = _mm256_maskload_epi32(err, _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0));
        trainSets(inputs, weights, selected, _mm256_blend_epi16(low, _mm256_slli_epi32(low, 16), 0xAA));
    }
};

}  // namespace

}  // namespace cm

#endif
