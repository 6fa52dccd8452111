// AVX-512 versions of the mixer kernels. Every function here is marked
// CM_AVX512 and may be entered only after the run-time check of the processor.
//
// A vector of 48 lanes is held as one 512-bit register (lanes 0..31) and one
// 256-bit register (lanes 32..47), so a weight set costs two arithmetic
// operations where the AVX2 path needs three; the context-table elements of a
// bit arrive by three 16-lane gathers, the lanes in use chosen by masks.
#pragma once

#ifdef __x86_64__

#include <cstdint>

#include "avx512_target.h"
#include "kernels_avx2.h"  // the 256-bit steps, which AVX-512 code shares
#include "model.h"
#include "squash.h"
#include "vector_intrinsics.h"

namespace cm {

namespace {

// The 48 lanes of an input or weight vector.
struct Lanes48 {
    __m512i low;   // lanes 0..31
    __m256i high;  // lanes 32..47
};

// Weight sets start every 96 bytes, so half of them straddle a cache line at
// lane 16 or 32: they are read and written in 32-byte pieces, the sizes the
// next bit's reads of the same set find in the store queue.
CM_AVX512 inline Lanes48 loadWeights48(const int16_t* w) {
    const __m256i* p = reinterpret_cast<const __m256i*>(w);
    return {_mm512_inserti64x4(_mm512_castsi256_si512(_mm256_load_si256(p)), _mm256_load_si256(p + 1), 1),
            _mm256_load_si256(p + 2)};
}
CM_AVX512 inline void storeWeights48(int16_t* w, Lanes48 x) {
    __m256i* p = reinterpret_cast<__m256i*>(w);
    _mm256_store_si256(p, _mm512_castsi512_si256(x.low));
    _mm256_store_si256(p + 1, _mm512_extracti64x4_epi64(x.low, 1));
    _mm256_store_si256(p + 2, x.high);
}

CM_AVX512 inline Lanes48 loadLanes48(const int16_t* v) {
    return {_mm512_loadu_si512(v), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32))};
}

CM_AVX512 inline void storeLanes48(int16_t* v, Lanes48 x) {
    _mm512_storeu_si512(v, x.low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + 32), x.high);
}

// Sixteen 32-bit partial sums of the 24 pair sums, each pair shifted by 8
// before any addition as the format requires (lanes 0..7 also hold the pairs
// of lanes 32..47).
CM_AVX512 inline __m512i pairSums48(Lanes48 x, Lanes48 w) {
    const __m512i a = _mm512_srai_epi32(_mm512_madd_epi16(x.low, w.low), 8);
    const __m256i b = _mm256_srai_epi32(_mm256_madd_epi16(x.high, w.high), 8);
    return _mm512_add_epi32(a, _mm512_zextsi256_si512(b));
}

// Lane i of the result is the sum of the sixteen lanes of s[i]: a transposing
// tree, every step of which halves the number of vectors.
CM_AVX512 inline __m256i sumEach8(const __m512i s[8]) {
    __m512i t[4];
    for (uint32_t p = 0; p < 4; p++)
        t[p] = _mm512_add_epi32(_mm512_unpacklo_epi32(s[2 * p], s[2 * p + 1]),
                                _mm512_unpackhi_epi32(s[2 * p], s[2 * p + 1]));
    __m512i u[2];
    for (uint32_t q = 0; q < 2; q++)
        u[q] = _mm512_add_epi32(_mm512_unpacklo_epi64(t[2 * q], t[2 * q + 1]),
                                _mm512_unpackhi_epi64(t[2 * q], t[2 * q + 1]));
    // u[0] holds a quarter of sets 0..3 in every 128-bit block, u[1] of 4..7;
    // pair the blocks so that the two 256-bit halves add up to all eight.
    const __m512i v = _mm512_add_epi32(
        _mm512_permutex2var_epi64(u[0], _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), u[1]),
        _mm512_permutex2var_epi64(u[0], _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), u[1]));
    return _mm256_add_epi32(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
}

CM_AVX512 inline int32_t horizontalSum(__m512i v) {
    return horizontalSum(_mm256_add_epi32(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1)));
}

// One lane step of the weight update; x2 is the input doubled with saturation.
CM_AVX512 inline __m512i trainedWeights(__m512i w, __m512i x2, __m512i e) {
    const __m512i t =
        _mm512_srai_epi16(_mm512_adds_epi16(_mm512_mulhi_epi16(x2, e), _mm512_set1_epi16(1)), 1);
    return _mm512_adds_epi16(w, t);
}

CM_AVX512 inline Lanes48 doubled(Lanes48 x) {
    return {_mm512_adds_epi16(x.low, x.low), _mm256_adds_epi16(x.high, x.high)};
}

// Trains the 48 weights at w; e holds the error in every 16-bit lane.
CM_AVX512 inline void trainSet48(int16_t* w, Lanes48 x2, __m512i e) {
    const Lanes48 old = loadWeights48(w);
    storeWeights48(w, {trainedWeights(old.low, x2.low, e),
                       trainedWeights(old.high, x2.high, _mm512_castsi512_si256(e))});
}

CM_AVX512 inline int32_t dot48Vector512(const int16_t* x, const int16_t* w) {
    return horizontalSum(pairSums48(loadLanes48(x), loadWeights48(w)));
}

CM_AVX512 inline int32_t dot16Vector512(const int16_t* x, const int16_t* w) {
    const __m256i p = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
    return horizontalSum(_mm512_zextsi256_si512(_mm256_srai_epi32(p, 8)));
}

// x / 4 truncated toward zero: negative lanes are raised by 3 before the shift
// (the 256-bit form is the AVX2 header's).
CM_AVX512 inline __m512i quarter(__m512i x) {
    return _mm512_srai_epi16(_mm512_mask_add_epi16(x, _mm512_movepi16_mask(x), x, _mm512_set1_epi16(3)), 2);
}

// Lanes 1..slotCount, sixteen lanes per mask.
struct LaneMasks {
    __mmask16 k[3];
};
CM_AVX512 inline LaneMasks lanesInUse(int32_t slotCount) {
    const uint64_t used = ((uint64_t(2) << slotCount) - 1) & ~uint64_t(1);
    return {{__mmask16(used), __mmask16(used >> 16), __mmask16(used >> 32)}};
}

// The 16-bit lanes that hold the low halves of two vectors of 32-bit words;
// one more picks the high halves.
struct alignas(64) LowHalves {
    int16_t lane[32];
};
constexpr LowHalves makeLowHalves() {
    LowHalves h{};
    for (int16_t i = 0; i < 32; i++) h.lane[i] = int16_t(2 * i);
    return h;
}
inline constexpr LowHalves LOW_HALVES = makeLowHalves();

// For lanes 1..slotCount, the 32-bit word at the even position pair of every
// slot's block: the elements of the two states there (model.h); the other
// lanes 0.
CM_AVX512 inline void gatherWords(const Model& m, uint32_t pair, const LaneMasks& use, __m512i words[3]) {
    const int* state = reinterpret_cast<const int*>(m.contextTable + pair);
    for (uint32_t v = 0; v < 3; v++) {
        const __m512i index = _mm512_load_si512(m.laneBlock + 16 * v);
        words[v] = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), use.k[v], index, state, 2);
    }
}

// squash by its interpolation formula, in registers: for each 32-bit lane of
// d, the value squashClamped holds for it. Entry i of the table pairs the
// grid points k = (i + 16) mod 32 and k + 1, so that the low five bits of
// d >> 7, which are all the permute reads, select k = (d >> 7) + 16 for any
// clamped d; one multiply-add then weighs the pair by 128 - f and f.
struct alignas(64) SquashPairs {
    int32_t entry[32];
};
constexpr SquashPairs makeSquashPairs() {
    SquashPairs t{};
    for (uint32_t i = 0; i < 32; i++) {
        const uint32_t k = (i + 16) % 32;
        t.entry[i] = int32_t(uint32_t(uint16_t(SQUASH_POINTS[k])) | uint32_t(SQUASH_POINTS[k + 1]) << 16);
    }
    return t;
}
inline constexpr SquashPairs SQUASH_PAIRS = makeSquashPairs();

CM_AVX512 inline __m256i squashLanes(__m256i d) {
    const __m512i clamped = _mm512_zextsi256_si512(
        _mm256_min_epi32(_mm256_max_epi32(d, _mm256_set1_epi32(-2048)), _mm256_set1_epi32(2047)));
    const __m512i pair =
        _mm512_permutex2var_epi32(_mm512_load_si512(SQUASH_PAIRS.entry), _mm512_srai_epi32(clamped, 7),
                                  _mm512_load_si512(SQUASH_PAIRS.entry + 16));
    const __m512i f = _mm512_and_si512(clamped, _mm512_set1_epi32(127));
    const __m512i weights =
        _mm512_sub_epi32(_mm512_slli_epi32(f, 16), _mm512_sub_epi32(f, _mm512_set1_epi32(128)));
    const __m512i sum = _mm512_add_epi32(_mm512_madd_epi16(pair, weights), _mm512_set1_epi32(64));
    return _mm512_castsi512_si256(_mm512_srai_epi32(sum, 7));
}

struct Avx512Mixer {
    // What the training needs, kept in registers from the mix: the inputs,
    // the seven selected sets as read, the probabilities and the
    // second-stage inputs. (The Model gets its copies too.)
    struct Held {
        uint32_t sets[SELECTOR_COUNT];  // element offsets of the selected sets
        Lanes48 weights[SELECTOR_COUNT];
        Lanes48 inputs;
        __m256i probs;  // setProbs (lane 7 unused)
        int32_t finalProb;
        __m256i stage2;
    };

    // Takes the inputs for the state at position from the words read ahead
    // (the first bit of a sample reads its own), reads the words of nextPair
    // for the next bit, runs both mixer stages with the inputs in registers
    // and returns the final probability.
    CM_AVX512 static int32_t mix(Model& m, uint32_t position, uint32_t nextPair, Held& held) {
        // Before any vector store, which the compiler must assume could
        // change the Model.
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) held.sets[i] = m.selected[i] * MIXER_INPUTS;
        const LaneMasks use = lanesInUse(m.slotCount);
        __m512i words[3];
        if (position == 1)
            gatherWords(m, 0, use, words);
        else
            for (uint32_t v = 0; v < 3; v++) words[v] = _mm512_load_si512(m.laneWords + 16 * v);
        if (nextPair != NO_NEXT_PAIR) {
            __m512i next[3];
            gatherWords(m, nextPair, use, next);
            for (uint32_t v = 0; v < 3; v++) _mm512_store_si512(m.laneWords + 16 * v, next[v]);
        }
        // The high halves for an odd position, the low ones for an even one.
        const __m512i pick =
            _mm512_add_epi16(_mm512_load_si512(LOW_HALVES.lane), _mm512_set1_epi16(int16_t(position & 1)));
        const Lanes48 raw = {_mm512_permutex2var_epi16(words[0], pick, words[1]),
                             _mm512_castsi512_si256(_mm512_permutexvar_epi16(pick, words[2]))};
        storeLanes48(m.laneValues, raw);
        // Lane 0 was gathered as 0 and becomes the bias.
        const Lanes48 x = {_mm512_mask_mov_epi16(quarter(raw.low), 1, _mm512_set1_epi16(BIAS_INPUT)),
                           quarter(raw.high)};
        storeLanes48(m.inputs, x);
        held.inputs = x;

        const int16_t* weights = m.mixerWeights;
        __m512i sums[8];
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) {
            held.weights[i] = loadWeights48(weights + held.sets[i]);
            sums[i] = pairSums48(x, held.weights[i]);
        }
        sums[7] = _mm512_setzero_si512();
        const __m256i d = _mm256_srai_epi32(sumEach8(sums), 8);

        // The low 16 bits of each first-stage result go on; lane 7 is 0.
        const __m128i stage2 = _mm256_cvtepi32_epi16(d);
        held.stage2 = _mm256_zextsi128_si256(stage2);
        _mm256_store_si256(reinterpret_cast<__m256i*>(m.stage2Inputs), held.stage2);
        const __m128i w2 = _mm_load_si128(reinterpret_cast<const __m128i*>(weights + STAGE2_WEIGHT_OFFSET));
        __m128i f = _mm_srai_epi32(_mm_madd_epi16(stage2, w2), 8);
        f = _mm_add_epi32(f, _mm_shuffle_epi32(f, 0x4E));
        f = _mm_add_epi32(f, _mm_shuffle_epi32(f, 0xB1));
        const int32_t p = squash(_mm_cvtsi128_si32(f) >> 8);

        // squash of all seven at once, in registers: the training of the
        // first stage waits for these alone, not for the final probability.
        held.probs = squashLanes(d);
        held.finalProb = p;
        // Lane 7 carries the final probability, so that setProbs and
        // finalProb are written by one store.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(m.setProbs),
                            _mm256_blend_epi32(held.probs, _mm256_set1_epi32(p), 0x80));
        return p;
    }

    // The errors of the seven first-stage sets at their rates, one per 32-bit
    // lane, each in both 16-bit halves; as in the AVX2 path (lane 7 unused).
    CM_AVX512 static __m256i errors(__m256i probs, int32_t target) {
        const __m256i diff = _mm256_sub_epi32(_mm256_set1_epi32(target), probs);  // within +-4095
        const __m256i both = _mm256_blend_epi16(diff, _mm256_slli_epi32(diff, 16), 0xAA);
        const __m256i rates = _mm256_setr_epi16(1, 1, 1, 1, 4, 4, 3, 3, 4, 4, 6, 6, 1, 1, 1, 1);
        // Set 0 learns at a third, truncated toward zero: 21846 / 65536 is just
        // above 1/3, and negative lanes are raised by one.
        const __m256i third =
            _mm256_sub_epi16(_mm256_mulhi_epi16(both, _mm256_set1_epi16(21846)), _mm256_srai_epi16(both, 15));
        return _mm256_blend_epi32(_mm256_mullo_epi16(both, rates), third, 0x01);
    }

    // Trains the seven sets at offsets sets, whose weights as read are w, on
    // the inputs x; 32-bit lane i of err holds set i's error in both halves.
    [[gnu::always_inline]] CM_AVX512 static inline void trainSets(int16_t* weights, const uint32_t* sets,
                                                                  const Lanes48* w, Lanes48 x, __m256i err) {
        const Lanes48 x2 = doubled(x);
        const __m512i errWide = _mm512_zextsi256_si512(err);
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) {
            const __m512i e = _mm512_permutexvar_epi32(_mm512_set1_epi32(int32_t(i)), errWide);
            storeWeights48(weights + sets[i],
                           {trainedWeights(w[i].low, x2.low, e),
                            trainedWeights(w[i].high, x2.high, _mm512_castsi512_si256(e))});
        }
    }

    // Trains both stages towards target (0 or 4096).
    CM_AVX512 static void trainMixer(Model& m, int32_t target, const Held& held) {
        const __m256i err = errors(held.probs, target);
        int16_t* const weights = m.mixerWeights;
        trainSets(weights, held.sets, held.weights, held.inputs, err);
        const __m256i e2 = _mm256_set1_epi16(int16_t(target - held.finalProb));
        __m256i* w2 = reinterpret_cast<__m256i*>(weights + STAGE2_WEIGHT_OFFSET);
        _mm256_store_si256(
            w2, trainedWeights(_mm256_load_si256(w2), _mm256_adds_epi16(held.stage2, held.stage2), e2));
    }

    // Moves the elements read for this bit by e, within +-TABLE_LIMIT. The
    // saturating add cannot change the outcome: the clamp is far inside it.
    // (Scattering whole 32-bit words back, as they were gathered, measured no
    // faster than these single stores.)
    CM_AVX512 static void updateTable(Model& m, uint32_t position, int32_t e) {
        const __m512i step = _mm512_set1_epi16(int16_t(e));
        const __m512i hi = _mm512_set1_epi16(TABLE_LIMIT), lo = _mm512_set1_epi16(-TABLE_LIMIT);
        const Lanes48 raw = loadLanes48(m.laneValues);
        const __m512i low = _mm512_min_epi16(_mm512_max_epi16(_mm512_adds_epi16(raw.low, step), lo), hi);
        const __m512i high = _mm512_zextsi256_si512(
            _mm256_min_epi16(_mm256_max_epi16(_mm256_adds_epi16(raw.high, _mm512_castsi512_si256(step)),
                                              _mm512_castsi512_si256(lo)),
                             _mm512_castsi512_si256(hi)));
        alignas(64) int16_t updated[64];
        _mm512_store_si512(updated, low);
        _mm512_store_si512(updated + 32, high);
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
    CM_AVX512 static void dotFirstStage(const int16_t* inputs, const int16_t* weights,
                                        const uint32_t* selected, int32_t* out) {
        const Lanes48 x = loadLanes48(inputs);
        __m512i sums[8];
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++)
            sums[i] = pairSums48(x, loadWeights48(weights + selected[i] * MIXER_INPUTS));
        sums[7] = _mm512_setzero_si512();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), sumEach8(sums));
    }

    // The first-stage training with the errors given, for tests of the fused
    // form: the same steps as trainMixer's.
    CM_AVX512 static void trainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                          const int32_t* err) {
        uint32_t sets[SELECTOR_COUNT];
        Lanes48 w[SELECTOR_COUNT];
        for (uint32_t i = 0; i < SELECTOR_COUNT; i++) {
            sets[i] = selected[i] * MIXER_INPUTS;
            w[i] = loadWeights48(weights + sets[i]);
        }
        const __m256i low = _mm256_maskz_loadu_epi32(0x7F, err);
        trainSets(weights, sets, w, loadLanes48(inputs),
                  _mm256_blend_epi16(low, _mm256_slli_epi32(low, 16), 0xAA));
    }
};

}  // namespace

}  // namespace cm

#endif
