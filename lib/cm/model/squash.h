// The logistic curve of the model: a stretched value (0 = even odds, +-128 per
// step of the interpolation grid) to a 12-bit probability of a 1.
#pragma once

#include <cstdint>

namespace cm {

constexpr int32_t SQUASH_LIMIT = 2047;

// Probability at the stretched values 128 x (k - 16), k = 0..32; the curve
// interpolates linearly between them.
inline constexpr int16_t SQUASH_POINTS[33] = {
    1,    1,    1,    1,    1,    1,    1,    4,    16,   45,   104,  217,  413,  714,  1119, 1592, 2048,
    2504, 2977, 3382, 3683, 3879, 3992, 4051, 4080, 4092, 4095, 4095, 4095, 4095, 4095, 4095, 4095};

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
