/*
 * Holds two bit-at-a-time coders that the table-driven codec is checked against. referenceStream
 * walks the input backwards and runs two interleaved states, even positions in one and odd
 * positions in the other. It appends each state's low bits first and then the two final states. A
 * single 1 bit ends the stream, and the bits are packed least significant first.
 * referenceDecompress parses the header and finds that marker bit. It then reads back from the
 * marker, alternating the two states until the bits run out.
 */
#include "fse_reference.h"

#include "fse.h"
#include "fse_error.h"
#include "fse_header.h"
#include "fse_tables.h"

namespace {

// A normalised count of -1 still owns one table cell; any other count owns that many cells.
unsigned cellsOf(int16_t norm) { return norm == -1 ? 1u : static_cast<unsigned>(norm); }

void appendBits(std::vector<bool>& bits, uint32_t value, unsigned nb) {
    for (unsigned i = 0; i < nb; i++) bits.push_back((value >> i) & 1);
}

}  // namespace

Bytes referenceStream(const uint8_t* src, size_t n, const fse::Norm norm, unsigned maxSymbol,
                      unsigned tableLog) {
    const uint32_t size = 1u << tableLog;
    uint8_t cells[fse::MAX_TABLE_SIZE];
    fse::spreadSymbols(cells, norm, maxSymbol, tableLog);
    std::vector<std::vector<uint32_t>> cellsOfSymbol(256);
    // Table positions of each symbol, in increasing order; the encoder indexes into these lists.
    for (uint32_t u = 0; u < size; u++) cellsOfSymbol[cells[u]].push_back(u);

    // The state v stays in [size, 2*size). Example with size 16, c 3 and v 20: nb becomes 2
    // because 20>>2 is 5, which lies in [3,6). The bits 00 are written, and the next state is 16
    // plus the symbol's cell at index 2.
    auto encode = [&](uint32_t& v, uint8_t s, std::vector<bool>& bits) {
        const uint32_t c = cellsOf(norm[s]);
        unsigned nb = 0;
        while ((v >> nb) >= 2 * c) nb++;  // first nb with v >> nb in [c, 2c)
        appendBits(bits, v, nb);
        v = size + cellsOfSymbol[s][(v >> nb) - c];
    };

    std::vector<bool> bits;
    uint32_t a, b;
    // State a owns even positions and b owns odd ones, so the parity of n decides which state is
    // seeded with the last symbol.
    if (n & 1) {
        a = size + cellsOfSymbol[src[n - 1]][0];
        b = size + cellsOfSymbol[src[n - 2]][0];
    } else {
        b = size + cellsOfSymbol[src[n - 1]][0];
        a = size + cellsOfSymbol[src[n - 2]][0];
    }
    // The loop starts at n-3, since the last two symbols only seed the states.
    for (size_t i = n - 2; i-- > 0;) encode((i & 1) ? b : a, src[i], bits);
    // b is written before a, so the decoder reading from the top gets a first.
    appendBits(bits, b - size, tableLog);
    appendBits(bits, a - size, tableLog);
    bits.push_back(true);

    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i]) out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return out;
}

size_t referenceDecompress(uint8_t* dst, size_t capacity, const uint8_t* block, size_t size) {
    fse::Header h;
    const ppmc::Code parsed = fse::readHeader(&h, block, size);
    if (ppmc::isError(parsed)) return fse::errorResult(parsed);
    if (h.tableLog > fse::MAX_TABLE_LOG) return fse::errorResult(ppmc::Code::FSE_TABLE_LOG_TOO_LARGE);
    fse::DecodeCell table[fse::MAX_TABLE_SIZE];
    fse::buildDecodeTable(table, h.norm, h.maxSymbol, h.tableLog);

    const size_t length = size - h.length;
    const uint8_t* stream = block + h.length;
    if (length == 0) return fse::errorResult(ppmc::Code::FSE_SRC_SIZE_WRONG);
    const uint8_t last = stream[length - 1];
    // A zero final byte has no end marker bit.
    if (last == 0)
        return fse::errorResult(length >= 8 ? ppmc::Code::FSE_GENERIC : ppmc::Code::FSE_CORRUPTION_DETECTED);

    int64_t top = 7;
    while (!((last >> top) & 1)) top--;
    // p counts the unread bits below the marker. Example: length 3 and last byte 0x05 give top 2
    // and p 18.
    int64_t p = 8 * static_cast<int64_t>(length - 1) + top;
    // The top k unread bits, most significant first; 0 when fewer remain.
    auto read = [&](unsigned k) {
        uint32_t v = 0;
        // A short read still lowers p below zero, and that is how the decoder sees that the stream
        // has ended.
        if (p >= static_cast<int64_t>(k))
            for (unsigned i = 0; i < k; i++) {
                const int64_t bit = p - k + i;
                v |= static_cast<uint32_t>((stream[bit / 8] >> (bit % 8)) & 1) << i;
            }
        p -= k;
        return v;
    };

    uint32_t state[2];
    state[0] = read(h.tableLog);
    state[1] = read(h.tableLog);
    size_t n = 0;
    for (unsigned who = 0;; who ^= 1) {
        if (n == capacity) return fse::errorResult(ppmc::Code::FSE_DST_SIZE_TOO_SMALL);
        const fse::DecodeCell e = table[state[who]];
        dst[n++] = e.symbol;
        state[who] = e.base + read(e.nbBits);
        // Once the bits are exhausted, the other state still holds one undecoded symbol, which is
        // emitted last.
        if (p < 0) {
            if (n == capacity) return fse::errorResult(ppmc::Code::FSE_DST_SIZE_TOO_SMALL);
            dst[n++] = table[state[who ^ 1]].symbol;
            return n;
        }
    }
}
