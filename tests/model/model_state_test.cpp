// The model as initModel leaves it, and the squash curve.
#include <gtest/gtest.h>

#include <vector>

#include "model.h"
#include "squash.h"

using cm::BLOCK_ELEMENTS;
using cm::CONTEXT_ROWS;
using cm::CONTEXT_STATES;
using cm::CONTEXT_TABLE_ELEMENTS;
using cm::CONTEXT_TABLE_SIZE;
using cm::contextBlock;
using cm::contextIndex;
using cm::DENSE_ELEMENTS;
using cm::initModel;
using cm::LINE_ELEMENTS;
using cm::LOW_ROWS;
using cm::lowBitsLine;
using cm::MAX_SLOTS;
using cm::Model;
using cm::PACKED_COLUMNS;
using cm::releaseModel;
using cm::squash;
using cm::squashClamped;
using cm::STAGE2_INPUTS;
using cm::STAGE2_WEIGHT_OFFSET;
using cm::statePosition;

namespace {

// All tests of the suite share one model, set up once before the first and released after the
// last, so no test may change it.
struct ModelStateTest : ::testing::Test {
    static Model model;
    static void SetUpTestSuite() { ASSERT_TRUE(initModel(model)); }
    static void TearDownTestSuite() { releaseModel(model); }
    // Reads one prior through contextIndex, the same row, state and column mapping the coder uses.
    static int16_t element(uint32_t row, uint32_t state, uint32_t column) {
        return model.contextTable[contextIndex(row, state, column)];
    }
};
Model ModelStateTest::model;

TEST_F(ModelStateTest, PriorsHoldTheWorkedValues) {
    struct Case {
        uint32_t row, state, column;
        int16_t value;
    };
    const Case cases[] = {
        {0, 1, 0, -16480},  {64, 1, 0, -30912}, {128, 1, 0, 2048}, {128, 2, 0, 14432}, {128, 3, 0, -16480},
        {254, 1, 0, 18512}, {255, 1, 0, 0},     {255, 1, 23, 0},   {255, 1, 43, 0},
    };
    // The streamed row/state/column names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(element(c.row, c.state, c.column), c.value) << c.row << "/" << c.state << "/" << c.column;
}

TEST_F(ModelStateTest, PriorsReachOnlyTheirRows) {
    uint64_t nonZero = 0;
    // Counts non-zero elements over every state of every block, not only state 1 checked below.
    for (uint64_t i = 0; i < CONTEXT_TABLE_ELEMENTS; i++) nonZero += model.contextTable[i] != 0;
    EXPECT_EQ(nonZero, 260699u);

    // Column 30 only in rows 273 m, column 27 only in rows 65 m, column 26 only from row 2048.
    for (uint32_t row = 0; row < CONTEXT_ROWS; row++) {
        const bool any30 = element(row, 1, 30) != 0;
        const bool any27 = element(row, 1, 27) != 0;
        const bool any26 = element(row, 1, 26) != 0;
        // With 273, row 4095 (15 times 273) must hold a non-zero column 30, while row 4368 (16
        // times 273) and rows not divisible by 273 must not.
        EXPECT_EQ(any30, row % 273 == 0 && row / 273 < 16) << row;
        EXPECT_EQ(any27, row % 65 == 0 && row / 65 < 64) << row;
        // Only rows below 2048 are checked for column 26; from 2048 on, zero and non-zero are both
        // accepted.
        if (row < 2048) {
            EXPECT_FALSE(any26) << row;
        }
    }
}

// Every state of a block has its own place, and the eight states of any
// sample lie in two cache lines: the first, and one chosen by bits 7..5.
TEST(ContextLayout, StatesOfASampleShareTwoLines) {
    bool used[BLOCK_ELEMENTS] = {};
    for (uint32_t st = 0; st < CONTEXT_STATES; st++) {
        ASSERT_LT(statePosition(st), BLOCK_ELEMENTS);
        // A position marked twice would mean two states share one element of the block.
        EXPECT_FALSE(used[statePosition(st)]) << st;
        used[statePosition(st)] = true;
    }
    for (uint32_t value = 0; value < 256; value++) {
        // The state starts at 1 and takes each bit high first, so after k bits it is a 1 followed
        // by those bits. For value 160 the states are 1, 3, 6, 13, 26 on the first line, then 52,
        // 104, 208 on the line given by lowBitsLine(5).
        uint32_t state = 1;
        for (int32_t bit = 7; bit >= 0; bit--) {
            const uint32_t line = statePosition(state) / LINE_ELEMENTS;
            EXPECT_EQ(line * 64, bit >= 3 ? 0 : lowBitsLine(value >> 5)) << value << " bit " << bit;
            state = 2 * state + ((value >> bit) & 1);
        }
    }
}

// The blocks of all rows and columns tile the table, and the dense front that
// gets huge pages holds exactly every column's low rows and the packed
// columns' high rows.
TEST(ContextLayout, BlocksTileTheTableDenseRowsFirst) {
    // One flag per row and column block; together with the bound check and the final size check,
    // distinct blocks prove the table is filled with no gap or overlap.
    std::vector<bool> taken(CONTEXT_ROWS * MAX_SLOTS, false);
    for (uint32_t column = 0; column < MAX_SLOTS; column++) {
        bool packed = false;
        for (uint32_t c : PACKED_COLUMNS) packed |= c == column;
        for (uint32_t row = 0; row < CONTEXT_ROWS; row++) {
            const uint32_t start = contextBlock(row, column);
            ASSERT_EQ(start % BLOCK_ELEMENTS, 0u) << row << "/" << column;
            const uint32_t block = start / BLOCK_ELEMENTS;
            ASSERT_LT(block, taken.size()) << row << "/" << column;
            EXPECT_FALSE(taken[block]) << row << "/" << column;
            taken[block] = true;
            // A block starts in the dense front exactly when its row is below LOW_ROWS or its
            // column is one of PACKED_COLUMNS.
            EXPECT_EQ(start < DENSE_ELEMENTS, row < LOW_ROWS || packed) << row << "/" << column;
        }
    }
    EXPECT_EQ(uint64_t(taken.size()) * BLOCK_ELEMENTS, CONTEXT_TABLE_ELEMENTS);
}

TEST_F(ModelStateTest, RecordStartsNeutral) {
    EXPECT_EQ(model.tableSize, CONTEXT_TABLE_SIZE);
    EXPECT_EQ(model.partial, 1);
    EXPECT_EQ(model.bitCount, 0);
    EXPECT_EQ(model.slotCount, 0);
    EXPECT_EQ(model.finalProb, 2048);
    for (int32_t p : model.setProbs) EXPECT_EQ(p, 2048);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(model.mixerWeights) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(model.contextTable) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(model.inputs) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(model.stage2Inputs) % 32, 0u);
    // ASSERT stops at the first non-zero weight, so one bad initialisation reports a single index
    // rather than thousands.
    for (uint32_t i = 0; i < STAGE2_WEIGHT_OFFSET + STAGE2_INPUTS; i++)
        ASSERT_EQ(model.mixerWeights[i], 0) << i;
}

TEST(Squash, WorkedValues) {
    const int32_t cases[][2] = {
        {-3000, 1},   {-2047, 1},   {-1259, 1},   {-1000, 21},  {-128, 1592}, {-64, 1820},
        {-1, 2044},   {0, 2048},    {1, 2052},    {64, 2276},   {127, 2500},  {128, 2504},
        {1000, 4075}, {1259, 4095}, {2046, 4095}, {3000, 4095},
    };
    // The table shows saturation: squash gives 1 from -1259 down and 4095 from 1259 up.
    for (const auto& c : cases) EXPECT_EQ(squash(c[0]), c[1]) << c[0];
}

TEST(Squash, IsMonotoneAndSaturates) {
    // The range runs past both ends of squashClamped's domain, so the clamp is exercised. For
    // example, -2100 clamps to -2048 and reads index 0, while 2099 clamps to 2047 and reads index
    // 4095.
    for (int32_t d = -2100; d < 2100; d++) {
        const int32_t clamped = d < -2048 ? -2048 : (d > 2047 ? 2047 : d);
        EXPECT_EQ(squashClamped[clamped + 2048], squash(d)) << d;
        EXPECT_LE(squash(d), squash(d + 1)) << d;
        EXPECT_GE(squash(d), 1);
        EXPECT_LE(squash(d), 4095);
    }
}

}  // namespace
