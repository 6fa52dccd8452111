#include <cstdlib>
#include <cstring>

#include "lzw.h"
#include "lzw_table.h"

namespace lzw {

namespace {

// Every string a code stands for has been written out before the code can
// be read: an entry is the previous string and the first byte of the string
// after it, and the two lie side by side in the output. So an entry is kept
// as the offset of its copy in the output and its length, and a code's
// string is copied from there, with no prefix chain to walk. Offsets count
// from where the dictionary was last emptied, and fit 32 bits: the n-th
// string restored after that point is at most n bytes long, and entries are
// only made for the first 65,279 strings, so they all start within 2^31
// bytes of it.
struct LzwDecoder {
    uint32_t start[LZW_CODES];
    uint16_t length[LZW_CODES];  // at most 65,280: every prefix is shorter than its code
};

// Bytes a short copy may write past its end: strings up to this long go in
// one unaligned load and store.
constexpr size_t COPY_SLACK = 16;

// Bytes restored per stream byte that the output's first room allows for:
// more than most data compresses to.
constexpr size_t GUESS_BYTES_PER_INPUT = 4;

inline void copy16(uint8_t* to, const uint8_t* from) {
    uint8_t block[COPY_SLACK];
    memcpy(block, from, COPY_SLACK);
    memcpy(to, block, COPY_SLACK);
}

// Appends out[from, from + count) to the output; for the code that extends
// the previous string, the copy overlaps its own end and runs byte by byte.
// The caller's loop keeps the fill count in a local, so this takes it by
// reference; the buffer grows only when full.
inline LzwResult emitCopy(LzwBuffer& out, size_t& fill, size_t limit, size_t from, size_t count) {
    if (count > out.capacity - fill) {
        out.size = fill;
        const LzwResult room = reserveBytes(out, count, limit);
        if (room != LzwResult::OK) return room;
    }
    uint8_t* to = out.data + fill;
    const uint8_t* source = out.data + from;
    const size_t distance = fill - from;
    const bool slack = out.capacity - fill >= count + COPY_SLACK;
    fill += count;
    if (slack && (distance >= count || distance >= COPY_SLACK)) {
        // 16-byte blocks, the last running over the end into room that later
        // strings overwrite. Each block reads only bytes already final: the
        // source lies wholly before the target, or at least a block behind.
        for (size_t i = 0; i < count; i += COPY_SLACK) copy16(to + i, source + i);
    } else {
        for (size_t i = 0; i < count; i++) to[i] = source[i];
    }
    return LzwResult::OK;
}

inline LzwResult emitByte(LzwBuffer& out, size_t& fill, size_t limit, uint8_t byte) {
    if (fill == out.capacity) {
        out.size = fill;
        const LzwResult room = reserveBytes(out, 1, limit);
        if (room != LzwResult::OK) return room;
    }
    out.data[fill++] = byte;
    return LzwResult::OK;
}

LzwResult decodeCodes(LzwDecoder& decoder, const uint8_t* in, size_t size, size_t limit, LzwBuffer& out) {
    size_t inPos = 0;
    size_t fill = out.size;
    int32_t nextCode = LZW_FIRST;
    uint32_t codeWidth = LZW_MIN_WIDTH;
    uint64_t bits = 0;  // the low bitCount bits are not yet part of a code
    uint32_t bitCount = 0;
    int32_t previous = -1;  // no previous code after the start or a clear
    size_t base = fill;     // where the dictionary was last emptied
    size_t previousStart = 0;
    size_t previousLength = 0;
    LzwResult result = LzwResult::OK;
    for (;;) {
        if (bitCount < codeWidth) {
            if (size - inPos >= 4) {
                uint32_t word;
                memcpy(&word, in + inPos, 4);
                bits = (bits << 32) | __builtin_bswap32(word);
                bitCount += 32;
                inPos += 4;
            } else {
                while (bitCount < codeWidth && inPos != size) {
                    bits = (bits << 8) | in[inPos++];
                    bitCount += 8;
                }
                // A partly assembled code at the end of the input is dropped.
                if (bitCount < codeWidth) break;
            }
        }
        bitCount -= codeWidth;
        const int32_t k = int32_t((bits >> bitCount) & ((uint64_t(1) << codeWidth) - 1));

        if (k == LZW_END) break;
        if (k == LZW_CLEAR) {
            // Entries at or above nextCode are never read, so they need not
            // be wiped: a stream of clear codes stays cheap.
            nextCode = LZW_FIRST;
            codeWidth = LZW_MIN_WIDTH;
            previous = -1;
            base = fill;
            continue;
        }
        // Above nextCode the string is unknown; a code equal to it needs a
        // previous string to extend and a free entry to describe it.
        if (k > nextCode || (k == nextCode && (previous < 0 || nextCode >= LZW_CODES))) {
            result = LzwResult::BAD_CODE;
            break;
        }

        const size_t start = fill;
        size_t length = 1;
        if (k < 256) {
            result = emitByte(out, fill, limit, uint8_t(k));
        } else {
            // A code equal to nextCode is the entry about to be made: the
            // previous string and its own first byte.
            const bool known = k < nextCode;
            const size_t from = known ? base + decoder.start[k] : previousStart;
            length = known ? decoder.length[k] : previousLength + 1;
            result = emitCopy(out, fill, limit, from, length);
        }
        if (result != LzwResult::OK) break;
        // The entry the encoder made one code ago: the previous string and
        // this string's first byte, which follows it in the output.
        if (previous >= 0 && nextCode < LZW_CODES && nextCode > previous) {
            decoder.start[nextCode] = uint32_t(previousStart - base);
            decoder.length[nextCode] = uint16_t(previousLength + 1);
            nextCode++;
        }
        if (nextCode + 1 == (int32_t(1) << codeWidth) && nextCode < LZW_CODES) codeWidth++;
        previous = k;
        previousStart = start;
        previousLength = length;
    }
    out.size = fill;
    return result;
}

}  // namespace

LzwResult lzwDecode(const uint8_t* in, size_t size, uint64_t maxBytes, LzwBuffer& out) {
    LzwDecoder* decoder = static_cast<LzwDecoder*>(malloc(sizeof(LzwDecoder)));
    if (decoder == nullptr) return LzwResult::OUT_OF_MEMORY;
    const size_t limit = maxBytes < SIZE_MAX ? size_t(maxBytes) : SIZE_MAX;
    // Room for the usual output is made at the start: growing a large
    // buffer remaps it, and the pages it moves lose their huge pages. If
    // that much cannot be had, the buffer grows as the strings need it.
    const size_t room = out.size < limit ? limit - out.size : 0;
    const size_t guess = size < room / GUESS_BYTES_PER_INPUT ? size * GUESS_BYTES_PER_INPUT : room;
    if (guess > 0) reserveBytes(out, guess, limit);
    const LzwResult result = decodeCodes(*decoder, in, size, limit, out);
    free(decoder);
    return result;
}

}  // namespace lzw
