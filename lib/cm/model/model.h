// The adaptive state of the CM image model: the context table of per-context
// bit predictions, the two-stage mixer weights, and the per-sample and per-bit
// fields through which the pixel loop hands each sample to the bit predictor.
// Both cmenc and cmdec build it identically; every initial value is part of
// the coded stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cm {

constexpr uint32_t MAX_SLOTS = 44;                            // predictor slots of the B and R planes
constexpr uint32_t FIRST_PLANE_SLOTS = 37;                    // predictor slots of the G plane
constexpr uint32_t CONTEXT_ROWS = 4096;                       // 12-bit slot values
constexpr uint32_t CONTEXT_STATES = 256;                      // partial byte
constexpr uint32_t SLOT_STRIDE = CONTEXT_STATES * MAX_SLOTS;  // 11264, one row
constexpr uint64_t CONTEXT_TABLE_SIZE = uint64_t(CONTEXT_ROWS) * SLOT_STRIDE;  // 46,137,344
constexpr uint32_t MIXER_INPUTS = 48;   // bias + up to 44 slots, padded to 3 x 16
constexpr uint32_t STAGE2_INPUTS = 16;  // seven first-stage outputs, padded
constexpr uint32_t SELECTOR_COUNT = 7;
constexpr uint32_t WEIGHT_SETS = 38048;
constexpr uint32_t STAGE2_WEIGHT_OFFSET = WEIGHT_SETS * MIXER_INPUTS;  // in weights
// The first-stage sets and the second-stage set, with room to round the start
// up to a cache line.
constexpr uint32_t MIXER_BLOCK_BYTES =
    (STAGE2_WEIGHT_OFFSET + STAGE2_INPUTS) * uint32_t(sizeof(int16_t)) + 63;
static_assert(MIXER_BLOCK_BYTES == 3652703);
constexpr int32_t BIAS_INPUT = 1024;
constexpr int32_t TABLE_LIMIT = 4095;  // trained context-table elements stay within +-4095

struct alignas(64) Model {
    uint64_t tableSize;
    int16_t* contextTable;      // see contextIndex
    uint32_t slots[MAX_SLOTS];  // slot k = value x 11264 + k
    int32_t slotCount;
    int16_t prob;     // final probability of the current bit
    uint8_t partial;  // 1 followed by the bits coded so far
    uint8_t bitCount;
    uint8_t missHistory;  // mispredictions, most recent in bit 0
    alignas(32) int16_t inputs[MIXER_INPUTS];
    alignas(32) int16_t stage2Inputs[STAGE2_INPUTS];
    int16_t* mixerWeights;  // 64-byte aligned; set n at 48 x n
    int32_t setProbs[SELECTOR_COUNT];
    int32_t finalProb;  // directly after setProbs: the vector path writes all eight at once
    uint32_t selected[SELECTOR_COUNT];
    // Progress counters of the input and selector steps within a bit. Between
    // bits, the only time anything outside the step could look, they are 0;
    // the step itself knows both counts in advance and keeps no running
    // tally, so they stay 0 from initModel on.
    uint32_t inputCount;
    uint32_t selectBase;
    uint32_t selectCount;
    uint32_t mixerContext;  // packed 20-bit sample context
    void* mixerBlock;       // the allocation behind mixerWeights
    void* contextBlock;     // the allocation behind contextTable
    // Per input lane j = 1..slotCount: contextBlock(row of slot j-1, j-1);
    // lane 0 (the bias) and lanes above slotCount are unused.
    alignas(64) uint32_t laneBlock[MIXER_INPUTS];
    // The context-table elements read for the current bit, by input lane.
    alignas(64) int16_t laneValues[MIXER_INPUTS];
    // The AVX2 and AVX-512 paths read every bit's elements one bit ahead, for both
    // values of the bit in between: the two states a bit can lead to sit side
    // by side in every block (see statePosition), so one 32-bit word per lane
    // holds both. These are the words for the current bit, by input lane.
    alignas(64) uint32_t laneWords[MIXER_INPUTS];
};

static_assert(offsetof(Model, finalProb) == offsetof(Model, setProbs) + 4 * SELECTOR_COUNT);

// The context table keeps the 256 states of one row and column together in a
// block of nine 64-byte lines, ordered so that the eight states one sample
// walks share two lines: states 0..31 (bits 7..3) fill the first line, and
// the states of bits 2, 1 and 0 below each value of bits 7, 6, 5 (4 + 8 + 16)
// fill one line of their own. The line of the last three bits is known after
// the first three, in time to fetch it ahead. (Row-major order would touch a
// new line for every bit.)
constexpr uint32_t LINE_ELEMENTS = 32;                  // 64 bytes
constexpr uint32_t BLOCK_ELEMENTS = 9 * LINE_ELEMENTS;  // 288
constexpr uint64_t CONTEXT_TABLE_ELEMENTS = uint64_t(CONTEXT_ROWS) * MAX_SLOTS * BLOCK_ELEMENTS;

constexpr uint32_t statePosition(uint32_t state) {
    if (state < LINE_ELEMENTS) return state;
    const uint32_t level = state >= 128 ? 7 : (state >= 64 ? 6 : 5);
    const uint32_t top3 = (state >> (level - 3)) & 7;  // bits 7, 6, 5 of the sample
    const uint32_t rest = state & ((1u << (level - 3)) - 1);
    const uint32_t within = level == 5 ? rest : (level == 6 ? 4 + rest : 12 + rest);
    return LINE_ELEMENTS * (1 + top3) + within;
}

// The two states a bit can lead to, 2 st and 2 st + 1, occupy an aligned pair
// of positions, and the parity of a state's position is its last bit: the
// vector paths read both in one 32-bit word and pick one by the bit.
constexpr bool successorsArePairs() {
    for (uint32_t st = 1; st < CONTEXT_STATES / 2; st++) {
        const uint32_t even = statePosition(2 * st);
        if (even % 2 != 0 || statePosition(2 * st + 1) != even + 1) return false;
    }
    return statePosition(1) == 1;  // the first bit's pair starts at the unused state 0
}
static_assert(successorsArePairs());
// In place of a next pair after the last bit of a sample (position 0 is only
// ever the first bit's pair).
constexpr uint32_t NO_NEXT_PAIR = 0;

// statePosition as a table, for the per-bit path.
struct StatePositions {
    uint16_t of[CONTEXT_STATES];
};
constexpr StatePositions makeStatePositions() {
    StatePositions p{};
    for (uint32_t st = 0; st < CONTEXT_STATES; st++) p.of[st] = uint16_t(statePosition(st));
    return p;
}
inline constexpr StatePositions STATE_POSITIONS = makeStatePositions();

// Byte offset, within a block, of the line that the last three bits of a
// sample whose top three bits are top3 read.
constexpr uint32_t lowBitsLine(uint32_t top3) { return 64 * (1 + top3); }

// The blocks are ordered by the pages a run touches. Rows 0..255 (every
// clipped sample value) are used in every column, and the columns that pack
// two samples into one value use nearly all their rows: these come first, a
// dense front of the table that is mapped with huge pages (model.cpp). The
// other columns' high rows, seldom touched, follow. Low rows go row by row,
// so that the blocks of one sample, whose values are mostly close, lie near
// one another.
constexpr uint32_t LOW_ROWS = 256;
constexpr uint32_t HIGH_ROWS = CONTEXT_ROWS - LOW_ROWS;
constexpr uint32_t PACKED_COLUMNS[] = {24, 25, 26, 27, 30};
constexpr uint32_t PACKED_COLUMN_COUNT = sizeof PACKED_COLUMNS / sizeof PACKED_COLUMNS[0];

// Place of each column among the high rows: the packed columns first.
struct HighRowOrder {
    uint8_t of[MAX_SLOTS];
};
constexpr HighRowOrder makeHighRowOrder() {
    HighRowOrder order{};
    bool packed[MAX_SLOTS] = {};
    uint32_t next = 0;
    for (uint32_t c : PACKED_COLUMNS) {
        packed[c] = true;
        order.of[c] = uint8_t(next++);
    }
    for (uint32_t c = 0; c < MAX_SLOTS; c++)
        if (!packed[c]) order.of[c] = uint8_t(next++);
    return order;
}
inline constexpr HighRowOrder HIGH_ROW_ORDER = makeHighRowOrder();

// Elements of the dense front: all low rows, then the packed columns' high rows.
constexpr uint64_t DENSE_ELEMENTS =
    (uint64_t(LOW_ROWS) * MAX_SLOTS + PACKED_COLUMN_COUNT * HIGH_ROWS) * BLOCK_ELEMENTS;

// The start of a column's blocks is linear in the row on either side of
// LOW_ROWS: row x LOW_ROW_STEP + low[column] below it, row x BLOCK_ELEMENTS +
// high[column] from it on. As tables, for the per-sample path to compute
// all its blocks side by side.
constexpr uint32_t LOW_ROW_STEP = MAX_SLOTS * BLOCK_ELEMENTS;
struct ColumnStarts {
    uint32_t low[MAX_SLOTS];
    uint32_t high[MAX_SLOTS];
};
constexpr ColumnStarts makeColumnStarts() {
    ColumnStarts c{};
    for (uint32_t column = 0; column < MAX_SLOTS; column++) {
        c.low[column] = column * BLOCK_ELEMENTS;
        c.high[column] =
            (LOW_ROWS * MAX_SLOTS + HIGH_ROW_ORDER.of[column] * HIGH_ROWS - LOW_ROWS) * BLOCK_ELEMENTS;
    }
    return c;
}
inline constexpr ColumnStarts COLUMN_STARTS = makeColumnStarts();

constexpr uint32_t contextBlock(uint32_t row, uint32_t column) {
    return row < LOW_ROWS ? row * LOW_ROW_STEP + COLUMN_STARTS.low[column]
                          : row * BLOCK_ELEMENTS + COLUMN_STARTS.high[column];
}

constexpr uint32_t contextIndex(uint32_t row, uint32_t state, uint32_t column) {
    return contextBlock(row, column) + statePosition(state);
}

// Allocates both tables and lays the priors. Returns false when a table cannot
// be allocated; the model must then not be used.
bool initModel(Model& model);

// Returns both tables to the heap. The programs keep them until exit; tests and
// benchmarks that build many models call this.
void releaseModel(Model& model);

}  // namespace cm
