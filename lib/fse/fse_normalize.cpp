/*
 * Scales a histogram to a table of 2^tl cells. Symbols with counts at most n >> tl get -1 (one
 * low-probability cell). The others get count * 2^tl / n cells, with small shares rounded up more
 * readily. The largest symbol absorbs the rounding difference, unless that would cost it half its
 * cells or more; then normalizeSecondary shares the table out again. chooseTableLog picks tl from
 * the input size and the largest symbol.
 */
#include "fse_normalize.h"

#include "fse_bits.h"
#include "fse_error.h"

namespace fse {

namespace {

// Thresholds (scaled by 2^20) above which the fractional part of a share
// below 8 cells is rounded up: small shares are rounded up more readily.
constexpr uint64_t ROUND_UP_THRESHOLD[8] = {0, 473195, 504333, 520860, 550000, 700000, 750000, 830000};

constexpr int16_t UNASSIGNED = -2;

// Counts at most n >> tl get -1, and counts up to lowOne get one cell. The remaining UNASSIGNED
// symbols share the cells left in proportion to their counts.
Code normalizeSecondary(Norm norm, unsigned tl, const uint32_t* count, size_t n, unsigned maxSymbol) {
    const uint64_t lowThreshold = n >> tl;
    // lowOne is the count worth 1.5 cells: 3n / 2^(tl+1).
    uint64_t lowOne = (3 * static_cast<uint64_t>(n)) >> (tl + 1);
    uint64_t total = n;
    uint32_t dist = 0;

    for (unsigned s = 0; s <= maxSymbol; s++) {
        if (count[s] == 0) {
            norm[s] = 0;
        } else if (count[s] <= lowThreshold) {
            norm[s] = -1;
            dist++;
            total -= count[s];
        } else if (count[s] <= lowOne) {
            norm[s] = 1;
            dist++;
            total -= count[s];
        } else {
            norm[s] = UNASSIGNED;
        }
    }

    const int64_t tableSize = int64_t{1} << tl;
    int64_t toDist = tableSize - dist;
    if (toDist == 0) return Code::OK;
    if (toDist < 0) return Code::FSE_GENERIC;  // more symbols than cells

    // When the unassigned symbols' average share exceeds lowOne, lowOne is recomputed against the
    // counts and cells still free, and more symbols get one cell.
    if (total / static_cast<uint64_t>(toDist) > lowOne) {
        lowOne = (3 * total) / (2 * static_cast<uint64_t>(toDist));
        for (unsigned s = 0; s <= maxSymbol; s++) {
            if (norm[s] == UNASSIGNED && count[s] <= lowOne) {
                norm[s] = 1;
                dist++;
                total -= count[s];
            }
        }
        toDist = tableSize - dist;
    }

    // Every symbol is already fixed, so the one with the largest count takes the leftover cells.
    if (dist == maxSymbol + 1) {
        unsigned largest = 0;
        for (unsigned s = 1; s <= maxSymbol; s++)
            if (count[s] > count[largest]) largest = s;
        norm[largest] = static_cast<int16_t>(norm[largest] + toDist);
        return Code::OK;
    }

    if (total == 0) {
        // Hand the remaining cells out one by one to the symbols that already
        // have cells. A pass that finds none would never finish.
        while (toDist > 0) {
            bool gave = false;
            for (unsigned s = 0; s <= maxSymbol && toDist > 0; s++) {
                if (norm[s] > 0) {
                    norm[s]++;
                    toDist--;
                    gave = true;
                }
            }
            if (!gave) return Code::FSE_GENERIC;
        }
        return toDist == 0 ? Code::OK : Code::FSE_GENERIC;
    }

    // rStep is one unit of count in 2^vShift-scaled cells. `acc` starts at half a cell, so each
    // symbol gets the number of cell boundaries its running share crosses. Consecutive weights
    // telescope.
    const unsigned vShift = 62 - tl;
    const uint64_t mid = (uint64_t{1} << (vShift - 1)) - 1;
    const uint64_t rStep = ((static_cast<uint64_t>(toDist) << vShift) + mid) / total;
    uint64_t acc = mid;
    for (unsigned s = 0; s <= maxSymbol; s++) {
        if (norm[s] != UNASSIGNED) continue;
        const uint64_t end = acc + count[s] * rStep;
        const uint64_t weight = (end >> vShift) - (acc >> vShift);
        // A share of under one cell is refused.
        if (weight < 1) return Code::FSE_GENERIC;
        norm[s] = static_cast<int16_t>(weight);
        acc = end;
    }
    return Code::OK;
}

}  // namespace

// Example: n 1000 and maxSymbol 200 give a = 9, so tl becomes 7. bitsForSize is 10 and
// bitsForSymbols is 9, so tl rises to 9. The result is then clamped to 5..12.
unsigned chooseTableLog(size_t n, unsigned maxSymbol) {
    unsigned tl = DEFAULT_TABLE_LOG;
    // FSE 0.9.0 subtracts 2 in unsigned arithmetic: for n <= 4 the result
    // wraps and the default stays.
    const unsigned a = highBit(static_cast<uint32_t>(n - 1));
    if (a >= 2 && a - 2 < tl) tl = a - 2;
    const unsigned bitsForSize = highBit(static_cast<uint32_t>(n)) + 1;
    const unsigned bitsForSymbols = highBit(maxSymbol) + 2;
    const unsigned minBits = bitsForSize < bitsForSymbols ? bitsForSize : bitsForSymbols;
    if (minBits > tl) tl = minBits;
    if (tl < MIN_TABLE_LOG) tl = MIN_TABLE_LOG;
    if (tl > MAX_TABLE_LOG) tl = MAX_TABLE_LOG;
    return tl;
}

Code normalize(Norm norm, unsigned tl, const uint32_t* count, size_t n, unsigned maxSymbol) {
    const unsigned scale = 62 - tl;
    // count * step >> scale equals count * 2^tl / n in cells.
    const uint64_t step = (uint64_t{1} << 62) / n;
    const uint64_t vStep = uint64_t{1} << (scale - 20);
    const uint64_t lowThreshold = n >> tl;
    // `still` counts the cells not yet given out; round-ups can drive it negative.
    int64_t still = int64_t{1} << tl;
    unsigned largest = 0;
    int64_t largestP = 0;

    for (unsigned s = 0; s <= maxSymbol; s++) {
        if (count[s] == 0) {
            norm[s] = 0;
            continue;
        }
        if (count[s] <= lowThreshold) {
            norm[s] = -1;
            still--;
            continue;
        }
        const uint64_t share = count[s] * step;
        int64_t p = static_cast<int64_t>(share >> scale);
        // Example: tl 11, n 4096, count 5 give 2.5 cells. The fraction 0.5 exceeds
        // ROUND_UP_THRESHOLD[2] / 2^20 (about 0.48), so p becomes 3.
        if (p < 8) {
            const uint64_t rest = share - (static_cast<uint64_t>(p) << scale);
            if (rest > vStep * ROUND_UP_THRESHOLD[p]) p++;
        }
        if (p > largestP) {
            largestP = p;
            largest = s;
        }
        norm[s] = static_cast<int16_t>(p);
        still -= p;
    }

    // Too many cells given away to round-ups: the largest symbol cannot absorb
    // the difference, so share the table out differently.
    if (-still >= (norm[largest] >> 1)) return normalizeSecondary(norm, tl, count, n, maxSymbol);
    norm[largest] = static_cast<int16_t>(norm[largest] + still);
    return Code::OK;
}

}  // namespace fse
