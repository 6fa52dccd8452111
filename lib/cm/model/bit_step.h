// The per-bit work of the predictor, inlined into the pixel loop. Mixer is
// PortableMixer, Avx2Mixer or Avx512Mixer; all give identical results.
#pragma once

#include <cstdint>

#include "bit_predictor.h"
#include "model.h"
#include "squash.h"

namespace cm {

namespace {

// Asks for one cache line, byteOffset bytes into the state block, for the
// input lanes first..last. Requests are spread over several bits so that they
// never crowd out the demand loads.
inline void prefetchLanes(const int16_t* contextTable, const uint32_t* laneBlock, int32_t first, int32_t last,
                          uint32_t byteOffset) {
    const char* table = reinterpret_cast<const char*>(contextTable) + byteOffset;
    for (int32_t j = first; j <= last; j++) __builtin_prefetch(table + 2 * uint64_t(laneBlock[j]), 1, 3);
}

// The first or second half of the lanes in use.
inline void prefetchHalf(const int16_t* contextTable, const uint32_t* laneBlock, int32_t lanes, uint32_t half,
                         uint32_t byteOffset) {
    const int32_t middle = lanes / 2;
    if (half == 0)
        prefetchLanes(contextTable, laneBlock, 1, middle, byteOffset);
    else
        prefetchLanes(contextTable, laneBlock, middle + 1, lanes, byteOffset);
}

// Mixer::Held carries what a mixer keeps in registers from its mix to its
// training within one bit (empty where it keeps nothing).
template <class Mixer>
[[gnu::always_inline]] inline int32_t predictBitWith(Model& m, typename Mixer::Held& held) {
    const uint32_t st = m.partial;
    const uint32_t n = m.bitCount;
    const uint32_t mc = m.mixerContext;
    const uint32_t h = m.missHistory;

    const uint32_t mc2 = (mc >> 2) & 15;
    m.selected[0] = SELECTOR_BASE[0] + st;
    m.selected[1] = SELECTOR_BASE[1] + mc2 * 8 + n;
    m.selected[2] = SELECTOR_BASE[2] + mc2 * 256 + st;
    m.selected[3] = SELECTOR_BASE[3] + ((mc >> 12) & 255) * 2 + ((mc >> 5) & 1);
    m.selected[4] = SELECTOR_BASE[4] + mc2 + ((mc >> 8) & 15);
    m.selected[5] = SELECTOR_BASE[5] + (mc & 255);
    m.selected[6] = SELECTOR_BASE[6] + (st << n) + (h & ((1u << n) - 1));

    // The pair of positions the next bit of this sample reads (none after the
    // last bit).
    const uint32_t nextPair = st < CONTEXT_STATES / 2 ? STATE_POSITIONS.of[2 * st] : NO_NEXT_PAIR;
    const int32_t p = Mixer::mix(m, STATE_POSITIONS.of[st], nextPair, held);  // sets finalProb
    m.prob = int16_t(p);
    return p;
}

template <class Mixer>
[[gnu::always_inline]] inline void updateModelWith(Model& m, int32_t bit, int32_t shift,
                                                   const typename Mixer::Held& held) {
    const int32_t target = bit << 12;
    Mixer::trainMixer(m, target, held);

    const uint32_t oldPartial = m.partial;
    const uint32_t miss = uint32_t((m.prob >> 11) != bit);
    m.bitCount = uint8_t(m.bitCount + 1);
    m.missHistory = uint8_t(m.missHistory * 2 + miss);
    m.partial = uint8_t(oldPartial * 2 + uint32_t(bit));

    // (T - p) / 2^shift rounded to nearest, halves down.
    const int32_t e = (target + (1 << (shift - 1)) - 1 - m.prob) >> shift;
    if (e != 0) Mixer::updateTable(m, STATE_POSITIONS.of[oldPartial], e);
}

template <class Mixer>
inline void encodeSampleBitWith(arith::ArithEncoder& enc, uint32_t bitValue, int32_t shift) {
    Model& m = *static_cast<Model*>(enc.driver);
    typename Mixer::Held held;
    const int32_t p = predictBitWith<Mixer>(m, held);
    const int32_t bit = bitValue != 0;
    updateModelWith<Mixer>(m, bit, shift, held);
    encodeBit(enc, bit, uint32_t(p));
}

template <class Mixer>
inline int32_t decodeSampleBitWith(arith::ArithDecoder& dec, int32_t shift) {
    Model& m = *static_cast<Model*>(dec.driver);
    typename Mixer::Held held;
    const int32_t p = predictBitWith<Mixer>(m, held);
    const int32_t bit = decodeBit(dec, uint32_t(p));
    updateModelWith<Mixer>(m, bit, shift, held);
    return bit;
}

}  // namespace

}  // namespace cm
