/*
 * Writes and parses the table description at the start of a block. It is a 4-bit field holding
 * tableLog - MIN_TABLE_LOG, then one variable-width field per symbol holding its count plus one.
 * After each zero count comes a coded run of skipped absent symbols. Writer and reader track
 * `remaining` and `threshold` in the same way, so both know the width of every field. The counts
 * end once `remaining` falls to 1.
 */
#include "fse_header.h"

#include <cstring>

#include "fse_bits.h"
#include "fse_error.h"

namespace fse {

namespace {

// Zero runs: a group of 16 one-bits skips 24 symbols, a 2-bit 3 skips 3.
constexpr unsigned RUN_GROUP_SYMBOLS = 24;
constexpr unsigned RUN_PAIR_SYMBOLS = 3;

// Little-endian bit writer: `acc` holds the bits not yet stored, fewer than 8 between calls. Bytes
// past `capacity` are dropped and `overflow` is set, so the writer still runs its count checks
// before it reports the size.
struct BitSink {
    uint8_t* dst;
    size_t capacity;
    size_t pos;
    uint64_t acc;
    unsigned bits;
    bool overflow;
};

// Only the low `width` bits of `value` are kept; widths here are at most 16, so `acc` never holds
// more than 23 bits.
void putBits(BitSink* o, uint32_t value, unsigned width) {
    o->acc |= static_cast<uint64_t>(value & ((1u << width) - 1)) << o->bits;
    o->bits += width;
    while (o->bits >= 8) {
        if (o->pos < o->capacity)
            o->dst[o->pos++] = static_cast<uint8_t>(o->acc);
        else
            o->overflow = true;
        o->acc >>= 8;
        o->bits -= 8;
    }
}

}  // namespace

Code writeHeader(uint8_t* dst, size_t capacity, const Norm norm, unsigned maxSymbol, unsigned tableLog,
                 size_t* length) {
    BitSink out = {dst, capacity, 0, 0, 0, false};
    putBits(&out, tableLog - MIN_TABLE_LOG, 4);

    // remaining carries a +1 bias so that the last symbol ends it at exactly 1.
    int32_t remaining = (1 << tableLog) + 1;
    int32_t threshold = 1 << tableLog;
    unsigned width = tableLog + 1;
    unsigned s = 0;
    bool previousZero = false;

    // Stops after maxSymbol, or as soon as every cell is accounted for.
    while (s <= maxSymbol && remaining > 1) {
        if (previousZero) {
            unsigned z = s;
            while (z <= maxSymbol && norm[z] == 0) z++;
            // A zero run must end on a symbol with a nonzero count, so finding none up to
            // maxSymbol is an error.
            if (z > maxSymbol) return Code::FSE_GENERIC;
            unsigned gap = z - s;
            // Example: a gap of 29 writes one 16-bit group (24), one pair 3 (27) and a final 2.
            // The final 2-bit value (0..2) is always written, even 0, so the reader knows where
            // the run ends.
            for (; gap >= RUN_GROUP_SYMBOLS; gap -= RUN_GROUP_SYMBOLS) putBits(&out, 0xffff, 16);
            for (; gap >= RUN_PAIR_SYMBOLS; gap -= RUN_PAIR_SYMBOLS) putBits(&out, 3, 2);
            putBits(&out, gap, 2);
            s = z;
        }
        const int32_t c = norm[s];
        // Field values below maxShort fit in width - 1 bits. Example: tl 5, remaining 33,
        // threshold 32, width 6, maxShort 30. Count 32 gives v 33, which is at least the
        // threshold, so it becomes 63 and is written in 6 bits.
        const int32_t maxShort = 2 * threshold - 1 - remaining;
        // A -1 count still takes one cell.
        remaining -= c < 0 ? -c : c;
        int32_t v = c + 1;
        if (v >= threshold) v += maxShort;
        putBits(&out, static_cast<uint32_t>(v), v < maxShort ? width - 1 : width);
        previousZero = (c == 0);
        s++;
        // The counts claim more cells than the table has.
        if (remaining < 1) return Code::FSE_GENERIC;
        // Keeps threshold <= remaining < 2 * threshold, so the next field is just wide enough for
        // any count that can still occur.
        while (remaining < threshold) {
            threshold >>= 1;
            width--;
        }
    }
    // The counts do not fill exactly 2^tableLog cells.
    if (remaining != 1) return Code::FSE_GENERIC;

    // Zero bits pad the last partial byte so that it is stored.
    if (out.bits > 0) putBits(&out, 0, 8 - out.bits);
    if (out.overflow) return Code::FSE_DST_SIZE_TOO_SMALL;
    *length = out.pos;
    return Code::OK;
}

// The reader keeps a 32-bit view V of the block at byte w, shifted by b bits.
// It moves the window forward while at least 4 bytes remain behind it and
// otherwise parks it on the last four bytes; positions are signed because
// blocks of 4..6 bytes make the limits negative.
Code readHeader(Header* h, const uint8_t* block, size_t size) {
    // Blocks under 4 bytes are copied to a zeroed buffer so that 32-bit loads stay in bounds. `hs`
    // then counts 4 bytes, and the check after the loop rejects a description longer than the real
    // block.
    uint8_t padded[4] = {0, 0, 0, 0};
    const uint8_t* buf = block;
    if (size < 4) {
        if (size > 0) std::memcpy(padded, block, size);
        buf = padded;
    }
    const int64_t hs = size < 4 ? 4 : static_cast<int64_t>(size);

    std::memset(h->norm, 0, sizeof h->norm);
    uint32_t view = loadLe32(buf);
    const unsigned tl = (view & 15) + MIN_TABLE_LOG;
    // The 4-bit field gives 5..20; anything above 15 is refused.
    if (tl > HEADER_TABLE_LOG_LIMIT) return Code::FSE_TABLE_LOG_TOO_LARGE;
    view >>= 4;
    int64_t b = 4;
    int64_t w = 0;

    int32_t remaining = (1 << tl) + 1;
    int32_t threshold = 1 << tl;
    unsigned width = tl + 1;
    unsigned s = 0;
    bool previousZero = false;

    while (remaining > 1 && s <= MAX_SYMBOL_VALUE) {
        if (previousZero) {
            unsigned z = s;
            // Each run of 16 one-bits adds 24 symbols. While 5 or more bytes lie past w, the
            // window moves 2 bytes ahead. Otherwise the view shifts in place and b counts the bits
            // used.
            while ((view & 0xffff) == 0xffff) {
                z += RUN_GROUP_SYMBOLS;
                if (w < hs - 5) {
                    w += 2;
                    view = loadLe32(buf + w) >> b;
                } else {
                    view >>= 16;
                    b += 16;
                }
            }
            while ((view & 3) == 3) {
                z += RUN_PAIR_SYMBOLS;
                view >>= 2;
                b += 2;
            }
            // The final 2-bit value ends the run; b takes it into account here.
            z += view & 3;
            b += 2;
            if (z > MAX_SYMBOL_VALUE) return Code::FSE_MAX_SYMBOL_VALUE_TOO_SMALL;
            s = z;  // the skipped symbols keep count 0
            // The window moves by whole bytes only while a full 4-byte load still fits. Otherwise
            // only the final value's 2 bits are dropped from the view.
            if (w <= hs - 7 || w + (b >> 3) <= hs - 4) {
                w += b >> 3;
                b &= 7;
                view = loadLe32(buf + w) >> b;
            } else {
                view >>= 2;
            }
        }

        const int32_t maxShort = 2 * threshold - 1 - remaining;
        int32_t v;
        // The low width - 1 bits below maxShort make a short field. Otherwise the field is full
        // width, and values at or above the threshold lose the maxShort the writer added. Example:
        // tl 5, remaining 33, view bits 63: 31 is at least 30, 63 is at least 32, so v is 33 and
        // the count is 32.
        if (static_cast<int32_t>(view & (threshold - 1)) < maxShort) {
            v = static_cast<int32_t>(view & (threshold - 1));
            b += width - 1;
        } else {
            v = static_cast<int32_t>(view & (2 * threshold - 1));
            if (v >= threshold) v -= maxShort;
            b += width;
        }
        const int32_t c = v - 1;
        h->norm[s] = static_cast<int16_t>(c);
        s++;
        remaining -= c < 0 ? -c : c;
        previousZero = (c == 0);
        while (remaining < threshold) {
            threshold >>= 1;
            width--;
        }

        // Past the point where the window still fits, it is parked on the last 4 bytes and the
        // overshoot moves into b, which can then exceed 32.
        if (w <= hs - 7 || w + (b >> 3) <= hs - 4) {
            w += b >> 3;
            b &= 7;
        } else {
            b -= 8 * (hs - 4 - w);
            w = hs - 4;
        }
        view = loadLe32(buf + w) >> (b & 31);
    }

    if (remaining != 1) return Code::FSE_CORRUPTION_DETECTED;
    // More bits were used than the parked window holds.
    if (b > 32) return Code::FSE_CORRUPTION_DETECTED;
    // Bytes touched, with a partial byte counted whole: w 2 and b 5 give 3.
    const size_t length = static_cast<size_t>(w + (b + 7) / 8);
    if (size < 4 && length > size) return Code::FSE_CORRUPTION_DETECTED;

    // `s` is one past the last symbol read.
    h->maxSymbol = s - 1;
    h->tableLog = tl;
    h->length = length;
    return Code::OK;
}

}  // namespace fse
