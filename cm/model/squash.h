// The logistic curve of the model: a stretched value (0 = even odds, +-128 per
// step of the interpolation grid) to a 12-bit probability of a 1.
#pragma once

#include <cstdint>

namespace cm {

constexpr int32_t SQUASH_LIMIT = 2047;

// Indexed by d + 2048 for d = -2048..2047; filled before main runs.
extern int16_t squashTable[4096];

// squash(d) at index clamp(d, -2048, 2047) + 2048, as 32-bit values: the same
// curve with its saturated ends stored, for vector lookups.
extern int32_t squashClamped[4096];

void buildSquashTable();

static inline int32_t squash(int32_t d) {
    if (d < -SQUASH_LIMIT) return 1;
    if (d > SQUASH_LIMIT - 1) return 4095;
    return squashTable[d + 2048];
}

}  // namespace cm
