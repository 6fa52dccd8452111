// One-call decompressor: header, decoding table, then the bitstream read
// backwards from its end mark with two interleaved states.
#include <cstring>

#include "fse.h"
#include "fse_bits.h"
#include "fse_error.h"
#include "fse_header.h"
#include "fse_tables.h"

namespace fse {

namespace {

// Short streams are copied into a zeroed buffer of this size so that the
// 8-byte loads never leave the block.
constexpr size_t WINDOW_BYTES = 8;
constexpr int64_t WINDOW_BITS = 64;
constexpr size_t WORD_BYTES = 8;
// Symbols per round of the fast part; four reads take at most 48 bits.
constexpr size_t ROUND = 4;
// The fast part starts with two whole words below the unread bits.
constexpr int64_t FAST_MIN_BITS = 2 * WINDOW_BITS;

// Backwards reader. p counts the unread bits, which are the bits below p of
// the stream seen as one little-endian number; a read takes the top ones.
// The 64-bit window starts at byte q and holds p - 8q >= 56 of them after a
// refill (all of them near the start of the stream).
struct BackReader {
    const uint8_t* bytes;
    uint64_t window;
    int64_t q;
    int64_t rel;  // unread bits inside the window: p = 8q + rel
};

inline int64_t unread(const BackReader* r) { return 8 * r->q + r->rel; }

// Only for p >= 0.
inline void refill(BackReader* r) {
    const int64_t p = unread(r);
    r->q = p >= 64 ? (p - 56) >> 3 : 0;
    r->window = loadLe64(r->bytes + r->q);
    r->rel = p - 8 * r->q;
}

// Requires rel >= nb.
inline uint32_t take(BackReader* r, unsigned nb) {
    r->rel -= nb;
    return static_cast<uint32_t>(r->window >> r->rel) & ((1u << nb) - 1);
}

// Fast part, for as long as the stream start is more than a few bytes away
// and there is room for four symbols: rounds of four symbols read from a
// 64-bit copy of the bits right below the read position, kept aligned at its
// top so that a read is two shifts. The copy for the next round is cut from
// two words loaded one round ahead, so the round's last bit count leads to the
// next states through shifts only, never through a load. Returns the number
// of symbols written and leaves the reader and the states where it stopped.
size_t decodeRounds(const DecodeCell* table, BackReader* r, uint32_t* stateA, uint32_t* stateB, uint8_t* out,
                    size_t capacity) {
    if (unread(r) < FAST_MIN_BITS || capacity < ROUND) return 0;
    refill(r);
    const uint8_t* const first = r->bytes;
    // high is the word at byte at, low the word below it; used counts the
    // bits of high already read, from its top.
    size_t at = static_cast<size_t>(r->q);
    unsigned used = static_cast<unsigned>(WINDOW_BITS - r->rel);
    uint64_t high = r->window;
    uint64_t low = at >= WORD_BYTES ? loadLe64(first + at - WORD_BYTES) : 0;
    uint32_t a = *stateA, b = *stateB;
    const size_t roundEnd = capacity - (ROUND - 1);
    size_t n = 0;
    while (at >= WORD_BYTES + (used >> 3) && n < roundEnd) {
        uint64_t bits = (high << used) | ((low >> 1) >> (63 - used));
        at -= used >> 3;
        used &= 7;
        high = loadLe64(first + at);
        low = loadLe64(first + at - WORD_BYTES);
        DecodeCell e = table[a];
        out[n] = e.symbol;
        a = e.base + static_cast<uint32_t>((bits >> 1) >> e.readShift);
        bits <<= e.nbBits;
        used += e.nbBits;
        e = table[b];
        out[n + 1] = e.symbol;
        b = e.base + static_cast<uint32_t>((bits >> 1) >> e.readShift);
        bits <<= e.nbBits;
        used += e.nbBits;
        e = table[a];
        out[n + 2] = e.symbol;
        a = e.base + static_cast<uint32_t>((bits >> 1) >> e.readShift);
        bits <<= e.nbBits;
        used += e.nbBits;
        e = table[b];
        out[n + 3] = e.symbol;
        b = e.base + static_cast<uint32_t>((bits >> 1) >> e.readShift);
        used += e.nbBits;
        n += ROUND;
    }
    r->q = static_cast<int64_t>(at);
    r->window = high;
    r->rel = WINDOW_BITS - used;
    *stateA = a;
    *stateB = b;
    return n;
}

}  // namespace

// The whole block: header, table, initial states, fast rounds, exact end.
Code decompressBlock(uint8_t* out, size_t capacity, const uint8_t* block, size_t size, size_t* produced) {
    Header h;
    const Code parsed = readHeader(&h, block, size);
    if (isError(parsed)) return parsed;
    if (h.tableLog > MAX_TABLE_LOG) return Code::FSE_TABLE_LOG_TOO_LARGE;

    const size_t length = size - h.length;
    const uint8_t* stream = block + h.length;
    if (length == 0) return Code::FSE_SRC_SIZE_WRONG;
    const uint8_t last = stream[length - 1];
    if (last == 0) return length >= WINDOW_BYTES ? Code::FSE_GENERIC : Code::FSE_CORRUPTION_DETECTED;

    DecodeCell table[MAX_TABLE_SIZE];
    buildDecodeTable(table, h.norm, h.maxSymbol, h.tableLog);

    uint8_t padded[WINDOW_BYTES] = {};
    BackReader r;
    r.bytes = stream;
    if (length < WINDOW_BYTES) {
        std::memcpy(padded, stream, length);
        r.bytes = padded;
    }
    // Everything below the end mark is stream.
    r.q = 0;
    r.rel = 8 * static_cast<int64_t>(length - 1) + highBit(last);
    refill(&r);

    // Initial states; a stream too short to hold them yields state 0.
    const unsigned tl = h.tableLog;
    uint32_t a = 0, b = 0;
    if (unread(&r) >= tl) {
        a = take(&r, tl);
    } else {
        r.rel -= tl;
    }
    if (unread(&r) >= 0) refill(&r);
    if (unread(&r) >= tl) {
        b = take(&r, tl);
    } else {
        r.rel -= tl;
    }

    size_t n = decodeRounds(table, &r, &a, &b, out, capacity);

    // Exact part: a read that would pass the first bit of the stream ends it,
    // after one more symbol from the other state. Cells that read no bits can
    // keep it going; the capacity ends that.
    for (;;) {
        if (n == capacity) return Code::FSE_DST_SIZE_TOO_SMALL;
        DecodeCell e = table[a];
        out[n++] = e.symbol;
        if (e.nbBits > unread(&r)) {
            if (n == capacity) return Code::FSE_DST_SIZE_TOO_SMALL;
            out[n++] = table[b].symbol;
            break;
        }
        refill(&r);
        a = e.base + take(&r, e.nbBits);

        if (n == capacity) return Code::FSE_DST_SIZE_TOO_SMALL;
        e = table[b];
        out[n++] = e.symbol;
        if (e.nbBits > unread(&r)) {
            if (n == capacity) return Code::FSE_DST_SIZE_TOO_SMALL;
            out[n++] = table[a].symbol;
            break;
        }
        refill(&r);
        b = e.base + take(&r, e.nbBits);
    }
    *produced = n;
    return Code::OK;
}

}  // namespace fse

size_t FSE_decompress(void* dst, size_t dstCapacity, const void* cSrc, size_t cSrcSize) {
    size_t produced = 0;
    const fse::Code code = fse::decompressBlock(static_cast<uint8_t*>(dst), dstCapacity,
                                                static_cast<const uint8_t*>(cSrc), cSrcSize, &produced);
    return fse::resultOf(code, produced);
}
