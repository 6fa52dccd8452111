/*
 * Fills both squash tables during static initialisation, through a constructor calling
 * buildSquashTable, interpolated curve first, then the clamped copy that reads it.
 */
#include "squash.h"

namespace cm {

namespace {

struct SquashTableBuilder {
    SquashTableBuilder() { buildSquashTable(); }
};
const SquashTableBuilder squashTableBuilder;

}  // namespace

int16_t squashTable[4096];
int32_t squashClamped[4096];

void buildSquashTable() {
    for (int32_t d = -SQUASH_LIMIT; d <= SQUASH_LIMIT - 1; d++) {
        // d = -1 gives k = 15 and f = 127, so almost all weight falls on point 16.
        const int32_t k = (d >> 7) + 16;
        const int32_t f = d & 127;
        squashTable[d + 2048] = int16_t((SQUASH_POINTS[k] * (128 - f) + SQUASH_POINTS[k + 1] * f + 64) >> 7);
    }
    for (int32_t d = -2048; d <= 2047; d++) squashClamped[d + 2048] = squash(d);
}

}  // namespace cm
