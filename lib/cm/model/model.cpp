#include "model.h"

#include <cstring>

#include "huge_pages.h"
#include "squash.h"
#include "zeroed_region.h"

namespace cm {

namespace {

// Zero elements after the table, so that a 32-bit load at the last element
// stays inside the allocation.
constexpr uint64_t CONTEXT_TABLE_PADDING = 16;
constexpr int32_t PRIOR_SPREAD = 11;  // offsets -11..11 around the expected value
constexpr int32_t PRIOR_SCALE = 16;

void addPrior(int16_t* table, uint32_t row, uint32_t state, uint32_t column, int32_t amount) {
    int16_t& e = table[contextIndex(row, state, column)];
    e = int16_t(e + amount);
}

// Every column whose rows stand for the expected value j (in their own
// coarsening) learns to expect a value near j before it has seen any data.
void addPriorsForValue(int16_t* table, uint32_t j, uint32_t state, int32_t a) {
    for (uint32_t c = 0; c <= 23; c++) addPrior(table, j, state, c, a);
    addPrior(table, j, state, 43, a);
    if (j % 4 == 0) {
        for (uint32_t r = 0; r < 4; r++) addPrior(table, j + r, state, 29, a);
        addPrior(table, j, state, 34, a);
        addPrior(table, 2048 + 64 * (j >> 3) + (j >> 2), state, 26, a);
        addPrior(table, 65 * (j >> 2), state, 27, a);
    }
    if (j % 2 == 0) {
        addPrior(table, j, state, 28, a);
        addPrior(table, j, state, 31, a);
        addPrior(table, j, state, 32, a);
        addPrior(table, j, state, 33, a);
        for (uint32_t c = 35; c <= 42; c++) addPrior(table, j, state, c, a);
        addPrior(table, j + 1, state, 28, a);
        addPrior(table, 128 * (j >> 3) + (j >> 1), state, 24, a);
        addPrior(table, 128 * (j >> 3) + (j >> 1), state, 25, a);
        addPrior(table, 128 * ((j ^ 8) >> 3) + (j >> 1), state, 24, a);
        addPrior(table, 128 * ((j ^ 8) >> 3) + (j >> 1), state, 25, a);
    }
    if (j % 16 == 0) addPrior(table, 273 * (j >> 4), state, 30, a);
}

constexpr size_t TABLE_BYTES = (CONTEXT_TABLE_ELEMENTS + CONTEXT_TABLE_PADDING) * sizeof(int16_t);

void layPriors(int16_t* table) {
    for (int32_t j = 0; j <= 254; j++) {
        for (int32_t i = -PRIOR_SPREAD; i <= PRIOR_SPREAD; i++) {
            const int32_t v = j + i;
            if (v < 0 || v > 255) continue;
            const int32_t magnitude = PRIOR_SCALE * (128 - i * i);
            uint32_t state = 1;
            for (int32_t bit = 7; bit >= 0; bit--) {
                const uint32_t y = (uint32_t(v) >> bit) & 1;
                addPriorsForValue(table, uint32_t(j), state, y ? magnitude : -magnitude);
                state = 2 * state + y;
            }
        }
    }
}

}  // namespace

bool initModel(Model& model) {
    model.tableSize = CONTEXT_TABLE_SIZE;
    memset(model.slots, 0, sizeof model.slots);
    model.slotCount = 0;
    model.prob = 0;
    model.partial = 1;
    model.bitCount = 0;
    model.missHistory = 0;
    memset(model.inputs, 0, sizeof model.inputs);
    memset(model.stage2Inputs, 0, sizeof model.stage2Inputs);
    for (uint32_t i = 0; i < SELECTOR_COUNT; i++) {
        model.setProbs[i] = 2048;
        model.selected[i] = 0;
    }
    model.finalProb = 2048;
    model.inputCount = 0;
    model.selectBase = 0;
    model.selectCount = 0;
    model.mixerContext = 0;
    model.mixerWeights = nullptr;
    model.contextTable = nullptr;
    model.mixerBlock = nullptr;
    model.contextBlock = nullptr;
    memset(model.laneBlock, 0, sizeof model.laneBlock);
    memset(model.laneValues, 0, sizeof model.laneValues);
    memset(model.laneWords, 0, sizeof model.laneWords);

    // The tables live until the process ends, like the Model itself. Both come
    // zero-filled, and the context table is touched only where contexts land.
    // A page fault costs more than the model's work on a small page, and all
    // the weights and the dense front of the context table (model.h) are
    // resident in any run of some size, so those ask for huge pages.
    model.mixerWeights = static_cast<int16_t*>(
        platform::reserveZeroedRegion(MIXER_BLOCK_BYTES, MIXER_BLOCK_BYTES, &model.mixerBlock));
    model.contextTable = static_cast<int16_t*>(
        platform::reserveZeroedRegion(TABLE_BYTES, DENSE_ELEMENTS * sizeof(int16_t), &model.contextBlock));
    if (!model.mixerWeights || !model.contextTable) {
        releaseModel(model);
        return false;
    }
    layPriors(model.contextTable);
    return true;
}

void releaseModel(Model& model) {
    platform::releaseZeroedRegion(model.contextBlock, TABLE_BYTES);
    platform::releaseZeroedRegion(model.mixerBlock, MIXER_BLOCK_BYTES);
    model.contextBlock = nullptr;
    model.mixerBlock = nullptr;
    model.contextTable = nullptr;
    model.mixerWeights = nullptr;
}

}  // namespace cm
