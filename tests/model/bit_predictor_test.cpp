// The bit predictor on a fresh model: selection, first-bit training, the
// context-table step and its clamp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "bit_predictor.h"
#include "model.h"

using arith::ArithDecoder;
using arith::ArithEncoder;
using cm::CONTEXT_TABLE_ELEMENTS;
using cm::contextBlock;
using cm::contextIndex;
using cm::decodeSampleBit;
using cm::encodeSampleBit;
using cm::initModel;
using cm::Model;
using cm::predictBit;
using cm::releaseModel;
using cm::SLOT_STRIDE;
using cm::STAGE2_INPUTS;
using cm::STAGE2_WEIGHT_OFFSET;
using cm::updateModel;

namespace {

// Every test works on one static Model. SetUp runs initModel on it and TearDown releases it, so
// each test begins from the initial state and the static helpers can reach it.
struct BitPredictorTest : ::testing::Test {
    static Model model;
    void SetUp() override { ASSERT_TRUE(initModel(model)); }
    void TearDown() override { releaseModel(model); }

    // One sample whose slots all use row `row`.
    static void startSample(uint32_t row, int32_t slotCount) {
        // partial 1 with bitCount 0 is the state before a sample's first bit. Slot k points at row
        // * SLOT_STRIDE + k, and its block goes to laneBlock[k + 1], leaving index 0 untouched.
        model.partial = 1;
        model.bitCount = 0;
        for (int32_t k = 0; k < slotCount; k++) {
            model.slots[k] = row * SLOT_STRIDE + uint32_t(k);
            model.laneBlock[k + 1] = contextBlock(row, uint32_t(k));
        }
        model.slotCount = slotCount;
    }
    static int16_t& element(uint32_t row, uint32_t state, uint32_t column) {
        return model.contextTable[contextIndex(row, state, column)];
    }
};
Model BitPredictorTest::model;

TEST_F(BitPredictorTest, FirstBitSelectsAndTrainsTheBiasWeights) {
    startSample(128, 37);
    model.mixerContext = 0;
    // A fresh model predicts 2048, half of 4096.
    EXPECT_EQ(predictBit(model), 2048);
    const uint32_t expectedSets[7] = {1, 256, 385, 4480, 4992, 5024, 5281};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(model.selected[i], expectedSets[i]) << i;
        EXPECT_EQ(model.setProbs[i], 2048) << i;
    }
    EXPECT_EQ(model.inputs[0], 1024);
    EXPECT_EQ(model.inputs[1], 2048 / 4);  // row 128, state 1, column 0
    EXPECT_EQ(model.inputs[38], 0);        // above the slot count

    updateModel(model, 1, 5);
    const int16_t expectedBias[7] = {11, 32, 128, 96, 128, 192, 32};
    for (int i = 0; i < 7; i++) EXPECT_EQ(model.mixerWeights[expectedSets[i] * 48], expectedBias[i]) << i;
    for (uint32_t i = 0; i < STAGE2_INPUTS; i++) EXPECT_EQ(model.mixerWeights[STAGE2_WEIGHT_OFFSET + i], 0);
    // Bit 1 is appended to partial, giving 1 * 2 + 1 = 3, and bitCount counts it. A correct guess
    // leaves missHistory's low bit at 0.
    EXPECT_EQ(model.partial, 3);
    EXPECT_EQ(model.bitCount, 1);
    EXPECT_EQ(model.missHistory & 1, 0);
    EXPECT_EQ(model.inputCount, 0u);
    EXPECT_EQ(model.selectCount, 0u);
    // p = 2048, s = 5, bit 1: e = 64 onto the element used for state 1; the
    // prior 2048 of row 128 becomes 2112.
    EXPECT_EQ(element(128, 1, 0), 2112);
    EXPECT_EQ(element(128, 1, 37), 2048);  // not a slot of this sample: keeps its prior
}

// At exactly 2048 neither bit is favoured. missHistory's low bit must be 1 after bit 0 and 0 after
// bit 1, so the tie is scored as a guess of 1.
TEST_F(BitPredictorTest, ProbabilityOfExactlyHalfCountsZeroAsAMiss) {
    for (int32_t bit : {0, 1}) {
        startSample(300, 1);
        model.missHistory = 0;
        EXPECT_EQ(predictBit(model), 2048);
        updateModel(model, bit, 4);
        EXPECT_EQ(model.missHistory & 1, bit == 0 ? 1 : 0) << bit;
    }
}

// Rows give final probability, bit, shift, and the element before and after one step. The rows fit
// a rounded step of (4095 - p + 2^(s-1)) >> s upward for bit 1 and (p + 2^(s-1)) >> s downward for
// bit 0. For example, p 4087 with s 4 gives 16 >> 4 = 1, while 4088 gives 15 >> 4 = 0. Results are
// clamped to ±4095, so -30912 comes back to -4095.
TEST_F(BitPredictorTest, TableStepRoundsAndClamps) {
    struct Case {
        int16_t prob;
        int32_t bit, shift;
        int16_t before, after;
    };
    const Case cases[] = {
        {2048, 1, 4, 0, 128},      {2048, 0, 4, 0, -128},
        {2048, 1, 8, 0, 8},        {2048, 0, 8, 0, -8},
        {8, 0, 4, 0, -1},          {7, 0, 4, 0, 0},
        {4087, 1, 4, 0, 1},        {4088, 1, 4, 0, 0},
        {4095, 1, 2, 0, 0},        {4095, 1, 16, 0, 0},
        {1, 0, 16, 0, 0},          {1, 0, 1, 0, -1},
        {2048, 1, 4, 4000, 4095},  {2048, 1, 8, -30912, -4095},
        {2048, 0, 8, 30912, 4095},
    };
    for (const Case& c : cases) {
        startSample(700, 44);
        // Column 43 is the last of the 44 slots startSample sets up.
        element(700, 1, 43) = c.before;
        predictBit(model);
        model.prob = c.prob;  // the step follows the final probability
        updateModel(model, c.bit, c.shift);
        EXPECT_EQ(element(700, 1, 43), c.after) << c.prob << " " << c.bit << " " << c.shift;
    }
}

// Every selector input is at its top: the last bit, partial 255, all misses and mixerContext
// 0xFFFFF. The chosen set indices must land exactly on these values.
TEST_F(BitPredictorTest, LastBitSelectorStaysInRange) {
    startSample(0, 44);
    model.partial = 255;
    model.bitCount = 7;
    model.missHistory = 0xFF;
    model.mixerContext = 0xFFFFF;
    predictBit(model);
    EXPECT_EQ(model.selected[6], 38047u);
    EXPECT_EQ(model.selected[4], 4992u + 30u);
    EXPECT_EQ(model.selected[3], 4480u + 511u);
}

TEST_F(BitPredictorTest, EncodeAndDecodeSideEndInTheSameState) {
    // Drive 3 samples of 8 bits through the encoder path, then replay the
    // stream through a second model with the decoder path.
    static Model decoderModel;
    ASSERT_TRUE(initModel(decoderModel));
    ArithEncoder enc;
    ArithDecoder dec;
    const uint8_t samples[3] = {0x5A, 0xFF, 0x00};
    ASSERT_EQ(startEncoder(enc, &model, nullptr, 0), ppmc::Code::OK);
    for (uint8_t s : samples) {
        startSample(s, 44);
        // Shifts cycle through 4, 5 and 6 by bit position, and decoding replays the same schedule.
        for (int i = 7; i >= 0; i--) encodeSampleBit(enc, s & (1u << i), 4 + i % 3);
    }
    flushEncoder(enc);
    size_t size = 0;
    uint8_t* stream = takeEncoderOutput(enc, size);
    // After the swap, model, which startSample writes, is the untrained decoder model.
    // decoderModel holds the encoder's trained state for the final comparison.
    std::swap(model, decoderModel);
    startDecoder(dec, stream, size, &model);
    for (uint8_t s : samples) {
        startSample(s, 44);
        uint32_t v = 0;
        for (int i = 7; i >= 0; i--) v = v * 2 + uint32_t(decodeSampleBit(dec, 4 + i % 3));
        EXPECT_EQ(v, s);
    }
    free(stream);
    // Byte counts are element counts times 2 for the int16_t arrays. Equal weights and tables show
    // both paths trained identically.
    EXPECT_EQ(memcmp(model.mixerWeights, decoderModel.mixerWeights, (STAGE2_WEIGHT_OFFSET + 16) * 2), 0);
    EXPECT_EQ(memcmp(model.contextTable, decoderModel.contextTable, CONTEXT_TABLE_ELEMENTS * 2), 0);
    releaseModel(decoderModel);
}

}  // namespace
