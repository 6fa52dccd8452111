#include "contexts.h"

namespace cm {

namespace {

constexpr uint32_t NEVER = 0xFFFFFFFFu;

// For each bit position: the shift of the first rows, and the rows from which
// it grows by one. Early rows adapt fast; the steps shrink as data accumulates.
struct ShiftSchedule {
    int32_t first;
    uint32_t growAt[3];
};

constexpr ShiftSchedule SHIFT_SCHEDULE[8] = {
    {5, {5, 81, NEVER}},  // bit 0
    {5, {5, 49, 641}},    // bit 1
    {4, {3, 9, 129}},     // bit 2
    {4, {5, 33, 257}},    // bit 3
    {4, {13, 49, 257}},   // bit 4
    {4, {9, 33, 241}},    // bit 5
    {4, {5, 17, 161}},    // bit 6
    {5, {9, 81, NEVER}},  // bit 7
};

}  // namespace

int32_t rateShift(int32_t bit, uint32_t y) {
    const ShiftSchedule& s = SHIFT_SCHEDULE[bit];
    int32_t shift = s.first;
    for (uint32_t row : s.growAt) shift += y >= row;
    return shift;
}

}  // namespace cm
