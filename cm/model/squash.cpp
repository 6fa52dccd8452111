/*
 * Fills both squash lookup tables during static initialisation, by linear interpolation between 33
 * grid points spaced 128 stretched units apart.
 */
#include "squash.h"

namespace cm {

namespace {

// Probability at the stretched values 128 x (k - 16), k = 0..32.
constexpr int16_t SQUASH_POINTS[33] = {1,    1,    1,    1,    1,    1,    1,    4,    16,   45,   104,
                                       217,  413,  714,  1119, 1592, 2048, 2504, 2977, 3382, 3683, 3879,
                                       3992, 4051, 4080, 4092, 4095, 4095, 4095, 4095, 4095, 4095, 4095};

struct SquashTableBuilder {
    SquashTableBuilder() { buildSquashTable(); }
};
const SquashTableBuilder squashTableBuilder;

}  // namespace

int16_t squashTable[4096];
int32_t squashClamped[4096];

void buildSquashTable() {
    for (int32_t d = -SQUASH_LIMIT; d <= SQUASH_LIMIT - 1; d++) {
        // For d = -300, the arithmetic shift floors to -3, so k = 13 and f = 84, and the result
        // blends points 13 and 14 weighted 44 to 84.
        const int32_t k = (d >> 7) + 16;
        const int32_t f = d & 127;
        squashTable[d + 2048] = int16_t((SQUASH_POINTS[k] * (128 - f) + SQUASH_POINTS[k + 1] * f + 64) >> 7);
    }
    // Must run after the loop above, because squash reads squashTable.
    for (int32_t d = -2048; d <= 2047; d++) squashClamped[d + 2048] = squash(d);
}

}  // namespace cm
