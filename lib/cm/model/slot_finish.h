// The last step of every sample's context, shared by the per-sample
// computation and the run of samples the pixel loop builds: raw slot values
// held to their rows, and each slot's number and state block.
#pragma once

#include <cstdint>

#include "contexts.h"

namespace cm {

// Every slot value is finished as (min(max(raw, 0), hi) & mask) | bits. The
// raw values are computed slot by slot; the finishing runs over all slots at
// once, in lanes side by side, together with the step to slot numbers and
// blocks. A value that is complete already (a neighbour, a packed pair,
// anything in 0..4095) passes through as RAW.
constexpr uint32_t SLOT_LANES = (MAX_SLOTS + 15) / 16 * 16;  // MAX_SLOTS rounded up to whole 16-lane vectors

struct Finish {
    int16_t hi[SLOT_LANES];
    int16_t mask[SLOT_LANES];
    int16_t bits[SLOT_LANES];
};

struct FinishRule {
    int16_t hi, mask, bits;
};
constexpr FinishRule RAW = {4095, 0xFFF, 0};
constexpr FinishRule CLIP = {255, 0xFF, 0};
constexpr FinishRule CLIP_FE = {255, 0xFE, 0};
constexpr FinishRule CLIP_FC = {255, 0xFC, 0};

constexpr Finish makeFinish(const FinishRule (&rules)[MAX_SLOTS], uint32_t count) {
    Finish f{};
    for (uint32_t k = 0; k < count; k++) {
        f.hi[k] = rules[k].hi;
        f.mask[k] = rules[k].mask;
        f.bits[k] = rules[k].bits;
    }
    return f;
}

inline constexpr FinishRule FIRST_PLANE_RULES[MAX_SLOTS] = {
    CLIP,    CLIP,    RAW,     CLIP,    RAW,     CLIP_FC,
    CLIP_FC, RAW,     RAW,     RAW,  // 0..9
    CLIP_FE, CLIP_FE, CLIP_FE, CLIP,    RAW,     CLIP_FE,
    CLIP_FC, CLIP_FC, CLIP,    RAW,  // 10..19
    RAW,     RAW,     RAW,     RAW,     RAW,     RAW,
    RAW,     RAW,     RAW,     RAW,  // 20..29
    RAW,     CLIP_FE, CLIP_FE, CLIP_FE, CLIP_FC, {255, 0xFC, 2},
    CLIP_FE};  // 30..36

inline constexpr FinishRule B_PLANE_RULES[MAX_SLOTS] = {
    CLIP,    CLIP,    RAW,     CLIP,          RAW,     CLIP_FC, CLIP_FC, RAW,     RAW,     RAW,      // 0..9
    CLIP_FE, CLIP_FE, CLIP_FE, CLIP,          CLIP,    CLIP_FE, CLIP_FC, CLIP_FC, CLIP,    CLIP_FC,  // 10..19
    CLIP_FE, CLIP_FC, CLIP,    CLIP_FE,       RAW,     RAW,     RAW,     RAW,     RAW,     RAW,      // 20..29
    RAW,     CLIP_FE, CLIP_FE, CLIP_FE,       CLIP_FC, CLIP_FC, CLIP_FE, CLIP_FE, CLIP_FE, CLIP_FE,  // 30..39
    CLIP_FE, CLIP_FE, CLIP_FE, {255, 0xFF, 1}};                                                      // 40..43

inline constexpr FinishRule R_PLANE_RULES[MAX_SLOTS] = {CLIP,
                                                        CLIP,
                                                        RAW,
                                                        CLIP,
                                                        RAW,
                                                        CLIP_FC,
                                                        CLIP_FC,
                                                        RAW,
                                                        CLIP,
                                                        CLIP,  // 0..9
                                                        CLIP_FE,
                                                        CLIP_FE,
                                                        CLIP_FE,
                                                        CLIP,
                                                        {255, 0xFC, 256},
                                                        CLIP_FE,
                                                        CLIP_FC,
                                                        CLIP_FC,
                                                        CLIP,
                                                        CLIP_FC,  // 10..19
                                                        {255, 0xFF, 1},
                                                        CLIP_FC,
                                                        CLIP,
                                                        RAW,
                                                        RAW,
                                                        RAW,
                                                        RAW,
                                                        RAW,
                                                        RAW,
                                                        RAW,  // 20..29
                                                        RAW,
                                                        CLIP_FE,
                                                        CLIP_FE,
                                                        CLIP_FE,
                                                        CLIP_FC,
                                                        CLIP_FC,
                                                        CLIP_FE,
                                                        CLIP_FE,
                                                        CLIP_FE,
                                                        CLIP_FE,  // 30..39
                                                        CLIP_FE,
                                                        CLIP_FE,
                                                        CLIP_FE,
                                                        CLIP_FE};  // 40..43

inline constexpr Finish FINISH_G = makeFinish(FIRST_PLANE_RULES, FIRST_PLANE_SLOTS);
inline constexpr Finish FINISH_B = makeFinish(B_PLANE_RULES, MAX_SLOTS);
inline constexpr Finish FINISH_R = makeFinish(R_PLANE_RULES, MAX_SLOTS);

// Finishes raw values v[FIRST .. FIRST + 15] and stores slot k as value x
// 11264 + k, and its state block for input lane k + 1.
template <uint32_t FIRST, class Context>
inline void storeSlotGroup(Context& context, const int16_t* v, const Finish& f) {
    for (uint32_t k = FIRST; k < FIRST + 16; k++) {
        const int32_t above = v[k] < 0 ? 0 : v[k];
        const int32_t held = above > f.hi[k] ? f.hi[k] : above;
        const uint32_t value = uint32_t((held & f.mask[k]) | f.bits[k]);
        context.slots[k] = value * SLOT_STRIDE + k;
        // contextBlock(value, k), in a form the compiler can vectorise.
        const uint32_t low = value * LOW_ROW_STEP + COLUMN_STARTS.low[k];
        const uint32_t high = value * BLOCK_ELEMENTS + COLUMN_STARTS.high[k];
        context.laneBlock[k + 1] = value < LOW_ROWS ? low : high;
    }
}

// All COUNT slots, into a SampleContext or straight into the Model. Three
// groups of 16, the last overlapping the one before instead of leaving a
// remainder: every group is a whole number of vectors on every path, and the
// overlap stores the same values twice.
template <uint32_t COUNT, class Context>
inline void storeSlots(Context& context, const int16_t* v, const Finish& f) {
    static_assert(COUNT > 32 && COUNT <= 48);
    storeSlotGroup<0>(context, v, f);
    storeSlotGroup<16>(context, v, f);
    storeSlotGroup<COUNT - 16>(context, v, f);
    context.slotCount = int32_t(COUNT);
}

}  // namespace cm
