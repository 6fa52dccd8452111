/*
 * Serialises and parses the table description at the start of a block: a 4-bit table log minus 5,
 * then each symbol's normalised count in a code that narrows as cells are used up, with runs of
 * zero counts packed after each zero. fse_write_header sends bits through a BitSink.
 * fse_read_header walks the block with a 32-bit window and tracks the unassigned cells exactly as
 * the writer does, so it knows each count's width and where the description ends.
 */
#include "fse_header.h"

#include <cstring>

#include "fse_bits.h"
#include "fse_error.h"

namespace {

// Zero runs: a group of 16 one-bits skips 24 symbols, a 2-bit 3 skips 3.
constexpr unsigned RUN_GROUP_SYMBOLS = 24;
constexpr unsigned RUN_PAIR_SYMBOLS = 3;

// Little-endian bit writer: bits gather in acc from the lowest bit up and leave as whole bytes at
// pos. Bytes past capacity are dropped and set overflow, which is checked only after all bits are
// written.
struct BitSink {
    uint8_t* dst;
    size_t capacity;
    size_t pos;
    uint64_t acc;
    unsigned bits;
    bool overflow;
};

void put_bits(BitSink* o, uint32_t value, unsigned width) {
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

size_t fse_write_header(uint8_t* dst, size_t capacity, const FseNorm norm, unsigned max_symbol,
                        unsigned table_log) {
    BitSink out = {dst, capacity, 0, 0, 0, false};
    put_bits(&out, table_log - FSE_MIN_TABLE_LOG, 4);

    // remaining carries a +1 bias so that the last symbol ends it at exactly 1.
    int32_t remaining = (1 << table_log) + 1;
    int32_t threshold = 1 << table_log;
    unsigned width = table_log + 1;
    unsigned s = 0;
    bool previous_zero = false;

    while (s <= max_symbol && remaining > 1) {
        // After a zero count comes the gap to the next non-zero count: 16 one-bits per 24 skipped
        // symbols, a 2-bit 3 per 3, then a 2-bit rest of 0..2. A gap of 29 is one group, one pair
        // and the value 2.
        if (previous_zero) {
            unsigned z = s;
            while (z <= max_symbol && norm[z] == 0) z++;
            // Only zeros remain up to max_symbol while cells are still unassigned.
            if (z > max_symbol) return fse_error(FSE_ERR_GENERIC);
            unsigned gap = z - s;
            for (; gap >= RUN_GROUP_SYMBOLS; gap -= RUN_GROUP_SYMBOLS) put_bits(&out, 0xffff, 16);
            for (; gap >= RUN_PAIR_SYMBOLS; gap -= RUN_PAIR_SYMBOLS) put_bits(&out, 3, 2);
            put_bits(&out, gap, 2);
            s = z;
        }
        const int32_t c = norm[s];
        // With tl = 5, threshold is 32 and max_short is 64 - 1 - 33 = 30: a count of 10 gives v =
        // 11 < 30, which is sent in 5 bits. remaining then drops to 23, so threshold becomes 16,
        // width 5 and max_short 8. A count of 20 gives v = 21 >= 16, which is raised to 29 and
        // sent in all 5 bits.
        const int32_t max_short = 2 * threshold - 1 - remaining;
        remaining -= c < 0 ? -c : c;
        int32_t v = c + 1;
        if (v >= threshold) v += max_short;
        put_bits(&out, static_cast<uint32_t>(v), v < max_short ? width - 1 : width);
        previous_zero = (c == 0);
        s++;
        // The count magnitudes add up to more than 2^tl.
        if (remaining < 1) return fse_error(FSE_ERR_GENERIC);
        while (remaining < threshold) {
            threshold >>= 1;
            width--;
        }
    }
    if (remaining != 1) return fse_error(FSE_ERR_GENERIC);

    if (out.bits > 0) put_bits(&out, 0, 8 - out.bits);
    if (out.overflow) return fse_error(FSE_ERR_DST_SIZE_TOO_SMALL);
    return out.pos;
}

// The reader keeps a 32-bit view V of the block at byte w, shifted by b bits.
// It moves the window forward while at least 4 bytes remain behind it and
// otherwise parks it on the last four bytes; positions are signed because
// blocks of 4..6 bytes make the limits negative.
size_t fse_read_header(FseHeader* h, const uint8_t* block, size_t size) {
    uint8_t padded[4] = {0, 0, 0, 0};
    const uint8_t* buf = block;
    // Blocks under 4 bytes are read from a zero-padded copy treated as 4 bytes long. The final
    // length check refuses descriptions that reach into the padding.
    if (size < 4) {
        if (size > 0) std::memcpy(padded, block, size);
        buf = padded;
    }
    const int64_t hs = size < 4 ? 4 : static_cast<int64_t>(size);

    std::memset(h->norm, 0, sizeof h->norm);
    uint32_t view = fse_load_le32(buf);
    const unsigned tl = (view & 15) + FSE_MIN_TABLE_LOG;
    // The 4-bit field allows table logs up to 20.
    if (tl > FSE_HEADER_TABLE_LOG_LIMIT) return fse_error(FSE_ERR_TABLE_LOG_TOO_LARGE);
    view >>= 4;
    int64_t b = 4;
    int64_t w = 0;

    int32_t remaining = (1 << tl) + 1;
    int32_t threshold = 1 << tl;
    unsigned width = tl + 1;
    unsigned s = 0;
    bool previous_zero = false;

    while (remaining > 1 && s <= FSE_MAX_SYMBOL_VALUE) {
        if (previous_zero) {
            unsigned z = s;
            while ((view & 0xffff) == 0xffff) {
                z += RUN_GROUP_SYMBOLS;
                if (w < hs - 5) {
                    w += 2;
                    view = fse_load_le32(buf + w) >> b;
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
            z += view & 3;
            b += 2;
            if (z > FSE_MAX_SYMBOL_VALUE) return fse_error(FSE_ERR_MAX_SYMBOL_VALUE_TOO_SMALL);
            s = z;  // the skipped symbols keep count 0
            // The window advances by the whole bytes consumed while it fits. Otherwise the view
            // only drops the last 2 bits, which b has already counted.
            if (w <= hs - 7 || w + (b >> 3) <= hs - 4) {
                w += b >> 3;
                b &= 7;
                view = fse_load_le32(buf + w) >> b;
            } else {
                view >>= 2;
            }
        }

        const int32_t max_short = 2 * threshold - 1 - remaining;
        int32_t v;
        // The low width - 1 bits below max_short form a short code. Otherwise width bits are
        // taken, and values of threshold or more lose max_short again, so 29 read with max_short 8
        // gives 21, the count 20.
        if (static_cast<int32_t>(view & (threshold - 1)) < max_short) {
            v = static_cast<int32_t>(view & (threshold - 1));
            b += width - 1;
        } else {
            v = static_cast<int32_t>(view & (2 * threshold - 1));
            if (v >= threshold) v -= max_short;
            b += width;
        }
        const int32_t c = v - 1;
        h->norm[s] = static_cast<int16_t>(c);
        s++;
        remaining -= c < 0 ? -c : c;
        previous_zero = (c == 0);
        while (remaining < threshold) {
            threshold >>= 1;
            width--;
        }

        if (w <= hs - 7 || w + (b >> 3) <= hs - 4) {
            w += b >> 3;
            b &= 7;
        } else {
            // The window is parked on the last four bytes, and b grows by the bytes it could not
            // move, so it passes 32 once reading goes beyond the block.
            b -= 8 * (hs - 4 - w);
            w = hs - 4;
        }
        view = fse_load_le32(buf + w) >> (b & 31);
    }

    if (remaining != 1) return fse_error(FSE_ERR_CORRUPTION_DETECTED);
    // Bits past the block's end were consumed.
    if (b > 32) return fse_error(FSE_ERR_CORRUPTION_DETECTED);
    const size_t length = static_cast<size_t>(w + (b + 7) / 8);
    if (size < 4 && length > size) return fse_error(FSE_ERR_CORRUPTION_DETECTED);

    h->max_symbol = s - 1;
    h->table_log = tl;
    h->length = length;
    return 0;
}
