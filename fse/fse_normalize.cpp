/*
 * Chooses a table log from the input size and alphabet and scales the counts to 2^tl cells.
 * fse_normalize rounds each share in 62-bit fixed point, rounds small shares up by a per-size
 * threshold, and lets the symbol with the largest share absorb the balance. When round-ups
 * overdraw that symbol, normalize_secondary redoes the whole split: it first gives rare symbols -1
 * or one cell, then shares the rest in proportion to their counts.
 */
#include "fse_normalize.h"

#include "fse_bits.h"
#include "fse_error.h"

namespace {

// Thresholds (scaled by 2^20) above which the fractional part of a share
// below 8 cells is rounded up: small shares are rounded up more readily.
constexpr uint64_t ROUND_UP_THRESHOLD[8] = {0, 473195, 504333, 520860, 550000, 700000, 750000, 830000};

// Marks a symbol still waiting for cells, apart from 0, -1 and positive counts.
constexpr int16_t UNASSIGNED = -2;

size_t normalize_secondary(FseNorm norm, unsigned tl, const uint32_t* count, size_t n, unsigned max_symbol) {
    // Counts up to n / 2^tl get -1 and counts up to 1.5 n / 2^tl get one cell. With n = 1000 and
    // tl = 5, these limits are 31 and 46.
    const uint64_t low_threshold = n >> tl;
    uint64_t low_one = (3 * static_cast<uint64_t>(n)) >> (tl + 1);
    uint64_t total = n;
    uint32_t dist = 0;

    for (unsigned s = 0; s <= max_symbol; s++) {
        if (count[s] == 0) {
            norm[s] = 0;
        } else if (count[s] <= low_threshold) {
            norm[s] = -1;
            dist++;
            total -= count[s];
        } else if (count[s] <= low_one) {
            norm[s] = 1;
            dist++;
            total -= count[s];
        } else {
            norm[s] = UNASSIGNED;
        }
    }

    const int64_t table_size = int64_t{1} << tl;
    int64_t to_dist = table_size - dist;
    if (to_dist == 0) return 0;
    if (to_dist < 0) return fse_error(FSE_ERR_GENERIC);  // more symbols than cells

    // When the waiting counts average more than low_one per free cell, the one-cell limit is
    // raised to 1.5 times that average and applied again.
    if (total / static_cast<uint64_t>(to_dist) > low_one) {
        low_one = (3 * total) / (2 * static_cast<uint64_t>(to_dist));
        for (unsigned s = 0; s <= max_symbol; s++) {
            if (norm[s] == UNASSIGNED && count[s] <= low_one) {
                norm[s] = 1;
                dist++;
                total -= count[s];
            }
        }
        to_dist = table_size - dist;
    }

    // Every symbol got -1 or one cell, so the free cells go to the largest count, the first one on
    // ties.
    if (dist == max_symbol + 1) {
        unsigned largest = 0;
        for (unsigned s = 1; s <= max_symbol; s++)
            if (count[s] > count[largest]) largest = s;
        norm[largest] = static_cast<int16_t>(norm[largest] + to_dist);
        return 0;
    }

    // No symbol is waiting, yet a zero count kept dist below max_symbol + 1.
    if (total == 0) {
        // Hand the remaining cells out one by one to the symbols that already
        // have cells. A pass that finds none would never finish.
        while (to_dist > 0) {
            bool gave = false;
            for (unsigned s = 0; s <= max_symbol && to_dist > 0; s++) {
                if (norm[s] > 0) {
                    norm[s]++;
                    to_dist--;
                    gave = true;
                }
            }
            if (!gave) return fse_error(FSE_ERR_GENERIC);
        }
        return to_dist == 0 ? 0 : fse_error(FSE_ERR_GENERIC);
    }

    const unsigned v_shift = 62 - tl;
    const uint64_t mid = (uint64_t{1} << (v_shift - 1)) - 1;
    // r_step is cells per count in fixed point. Each symbol takes the whole-part difference of a
    // running position that starts near one half, so rounding errors do not pile up across
    // symbols.
    const uint64_t r_step = ((static_cast<uint64_t>(to_dist) << v_shift) + mid) / total;
    uint64_t acc = mid;
    for (unsigned s = 0; s <= max_symbol; s++) {
        if (norm[s] != UNASSIGNED) continue;
        const uint64_t end = acc + count[s] * r_step;
        const uint64_t weight = (end >> v_shift) - (acc >> v_shift);
        if (weight < 1) return fse_error(FSE_ERR_GENERIC);
        norm[s] = static_cast<int16_t>(weight);
        acc = end;
    }
    return 0;
}

}  // namespace

unsigned fse_table_log(size_t n, unsigned max_symbol) {
    unsigned tl = FSE_DEFAULT_TABLE_LOG;
    // The library subtracts 2 in unsigned arithmetic: for n <= 4 the result
    // wraps and the default stays.
    const unsigned a = fse_highbit(static_cast<uint32_t>(n - 1));
    if (a >= 2 && a - 2 < tl) tl = a - 2;
    const unsigned bits_for_size = fse_highbit(static_cast<uint32_t>(n)) + 1;
    const unsigned bits_for_symbols = fse_highbit(max_symbol) + 2;
    const unsigned min_bits = bits_for_size < bits_for_symbols ? bits_for_size : bits_for_symbols;
    if (min_bits > tl) tl = min_bits;
    if (tl < FSE_MIN_TABLE_LOG) tl = FSE_MIN_TABLE_LOG;
    if (tl > FSE_MAX_TABLE_LOG) tl = FSE_MAX_TABLE_LOG;
    return tl;
}

size_t fse_normalize(FseNorm norm, unsigned tl, const uint32_t* count, size_t n, unsigned max_symbol) {
    const unsigned scale = 62 - tl;
    // count * step >> scale is count * 2^tl / n, and the bits below scale hold the fraction.
    const uint64_t step = (uint64_t{1} << 62) / n;
    const uint64_t v_step = uint64_t{1} << (scale - 20);
    const uint64_t low_threshold = n >> tl;
    int64_t still = int64_t{1} << tl;
    unsigned largest = 0;
    int64_t largest_p = 0;

    for (unsigned s = 0; s <= max_symbol; s++) {
        if (count[s] == 0) {
            norm[s] = 0;
            continue;
        }
        if (count[s] <= low_threshold) {
            norm[s] = -1;
            // still counts the cells not yet given out; round-ups can push it negative.
            still--;
            continue;
        }
        const uint64_t share = count[s] * step;
        int64_t p = static_cast<int64_t>(share >> scale);
        // With n = 100 and tl = 5, a count of 12 gives 3.84 cells, whose fraction beats the
        // threshold for 3 (about 0.50), so it becomes 4. A count of 10 gives 3.2 and stays 3.
        if (p < 8) {
            const uint64_t rest = share - (static_cast<uint64_t>(p) << scale);
            if (rest > v_step * ROUND_UP_THRESHOLD[p]) p++;
        }
        if (p > largest_p) {
            largest_p = p;
            largest = s;
        }
        norm[s] = static_cast<int16_t>(p);
        still -= p;
    }

    // Too many cells given away to round-ups: the largest symbol cannot absorb
    // the difference, so share the table out differently.
    if (-still >= (norm[largest] >> 1)) return normalize_secondary(norm, tl, count, n, max_symbol);
    norm[largest] = static_cast<int16_t>(norm[largest] + still);
    return 0;
}
