// One-call compressor: histogram, table log, normalisation, header, then the
// bitstream of two interleaved states coded from the last byte to the first.
#include "fse.h"
#include "fse_bits.h"
#include "fse_error.h"
#include "fse_header.h"
#include "fse_histogram.h"
#include "fse_normalize.h"
#include "fse_tables.h"

namespace fse {

namespace {

// The bit writer stores 8 bytes at a time; it keeps that many bytes of slack
// before the end of the room and gives up when the stream reaches it.
constexpr size_t STORE_SLACK = 8;

struct BitWriter {
    uint8_t* start;
    uint8_t* ptr;
    uint8_t* limit;  // last position an 8-byte store may start at
    uint64_t acc;
    unsigned bits;
};

inline void put(BitWriter* w, uint32_t value, unsigned nb) {
    w->acc |= static_cast<uint64_t>(value & ((1u << nb) - 1)) << w->bits;
    w->bits += nb;
}

// Stores the whole bytes gathered so far. Past the limit the pointer stays
// put; the stream is then declared too large when closed.
inline void flush(BitWriter* w) {
    storeLe64(w->ptr, w->acc);
    const unsigned bytes = w->bits >> 3;
    w->ptr += bytes;
    if (w->ptr > w->limit) w->ptr = w->limit;
    w->acc >>= bytes * 8;  // at most 63 bits are ever pending
    w->bits &= 7;
}

inline void encode(BitWriter* w, uint32_t* state, const EncodeTable* t, uint8_t symbol) {
    const EncodeSymbol e = t->symbol[symbol];
    const uint32_t nb = (*state + e.deltaNbBits) >> 16;
    put(w, *state, nb);
    *state = t->nextState[static_cast<int32_t>(*state >> nb) + e.deltaFindState];
}

// Returns the bitstream length, or 0 when it does not fit in room bytes.
size_t encodeStream(uint8_t* dst, size_t room, const uint8_t* src, size_t n, const EncodeTable* t) {
    if (n <= 2 || room <= STORE_SLACK) return 0;
    BitWriter w = {dst, dst, dst + room - STORE_SLACK, 0, 0};

    // Even positions belong to state A, odd ones to B; the last two bytes only
    // pick the initial states and cost no bits.
    uint32_t a, b;
    size_t i = n - 2;  // bytes still to be coded: src[0..i)
    if (n & 1) {
        a = startState(t, src[n - 1]);
        b = startState(t, src[n - 2]);
        encode(&w, &a, t, src[--i]);
        flush(&w);
    } else {
        b = startState(t, src[n - 1]);
        a = startState(t, src[n - 2]);
    }
    // i is even now: pairs (B odd, A even) down to the first byte. At most
    // 12 bits per symbol, so four symbols and 7 pending bits fit in 64.
    if (i & 2) {
        encode(&w, &b, t, src[i - 1]);
        encode(&w, &a, t, src[i - 2]);
        i -= 2;
        flush(&w);
    }
    while (i > 0) {
        encode(&w, &b, t, src[i - 1]);
        encode(&w, &a, t, src[i - 2]);
        encode(&w, &b, t, src[i - 3]);
        encode(&w, &a, t, src[i - 4]);
        i -= 4;
        flush(&w);
    }

    put(&w, b, t->tableLog);
    flush(&w);
    put(&w, a, t->tableLog);
    flush(&w);
    put(&w, 1, 1);  // end mark: the decoder finds the stream end from it
    flush(&w);

    if (w.ptr >= w.limit) return 0;
    return static_cast<size_t>(w.ptr - w.start) + (w.bits > 0 ? 1 : 0);
}

}  // namespace

// The whole block: the decisions for the sizes 0 and 1, then header and
// bitstream.
Code compressBlock(uint8_t* out, size_t capacity, const uint8_t* in, size_t size, size_t* written) {
    *written = 0;
    if (size <= 1) return Code::OK;

    Histogram hist;
    histogram(&hist, in, size);
    if (hist.maxCount == size) {
        *written = 1;
        return Code::OK;
    }
    if (hist.maxCount == 1) return Code::OK;
    if (hist.maxCount < (size >> 7)) return Code::OK;  // too flat to be worth coding

    const unsigned tl = chooseTableLog(size, hist.maxSymbol);
    Norm norm;
    const Code normalized = normalize(norm, tl, hist.count, size, hist.maxSymbol);
    if (isError(normalized)) return normalized;

    size_t header = 0;
    const Code described = writeHeader(out, capacity, norm, hist.maxSymbol, tl, &header);
    if (isError(described)) return described;

    EncodeTable table;
    buildEncodeTable(&table, norm, hist.maxSymbol, tl);
    const size_t stream = encodeStream(out + header, capacity - header, in, size, &table);
    if (stream == 0) return Code::OK;

    const size_t total = header + stream;
    if (total < size - 1) *written = total;
    return Code::OK;
}

}  // namespace fse

size_t FSE_compress(void* dst, size_t dstCapacity, const void* src, size_t srcSize) {
    size_t written = 0;
    const fse::Code code = fse::compressBlock(static_cast<uint8_t*>(dst), dstCapacity,
                                              static_cast<const uint8_t*>(src), srcSize, &written);
    return fse::resultOf(code, written);
}
