#include <cstdlib>
#include <cstring>

#include "lzw.h"
#include "lzw_table.h"

namespace lzw {

namespace {

// Longest string any code can stand for: every prefix is smaller than its
// code, so code 65535 spans at most 65,279 bytes, plus one byte for a code
// that extends the previous string.
constexpr uint32_t LZW_SCRATCH = 65536;

struct LzwDecoder {
    LzwTable table;
    uint8_t scratch[LZW_SCRATCH];
};

// Spells the string of code k backwards into scratch so that it ends just
// before scratch[end]; returns where it starts. k must be a byte or a code
// below nextCode, whose prefix chain then ends at a byte.
inline uint32_t spellCode(const LzwTable& table, uint8_t* scratch, uint32_t end, int32_t k) {
    while (k >= 256) {
        const uint32_t pair = table.pairs[k];
        scratch[--end] = pairByte(pair);
        k = pairPrefix(pair);
    }
    scratch[--end] = uint8_t(k);
    return end;
}

// Appends a string to the output. The caller's loop keeps the fill count in a
// local, so this takes it by reference; the buffer grows only when full.
inline LzwResult emit(LzwBuffer& out, size_t& fill, size_t limit, const uint8_t* bytes, uint32_t count) {
    if (count > out.capacity - fill) {
        out.size = fill;
        const LzwResult room = reserveBytes(out, count, limit);
        if (room != LzwResult::OK) return room;
    }
    uint8_t* to = out.data + fill;
    fill += count;
    if (count <= 8) {
        for (uint32_t i = 0; i < count; i++) to[i] = bytes[i];
    } else {
        memcpy(to, bytes, count);
    }
    return LzwResult::OK;
}

LzwResult decodeCodes(LzwDecoder& decoder, const uint8_t* in, size_t size, size_t limit, LzwBuffer& out) {
    LzwTable& table = decoder.table;
    uint8_t* scratch = decoder.scratch;

    size_t inPos = 0;
    size_t fill = out.size;
    int32_t nextCode = table.nextCode;
    uint32_t codeWidth = LZW_MIN_WIDTH;
    uint64_t bits = 0;  // the low bitCount bits are not yet part of a code
    uint32_t bitCount = 0;
    int32_t previous = -1;  // no previous code after the start or a clear
    LzwResult result = LzwResult::OK;
    for (;;) {
        while (bitCount < codeWidth && inPos != size) {
            bits = (bits << 8) | in[inPos++];
            bitCount += 8;
        }
        // A partly assembled code at the end of the input is dropped.
        if (bitCount < codeWidth) break;
        bitCount -= codeWidth;
        const int32_t k = int32_t((bits >> bitCount) & ((uint64_t(1) << codeWidth) - 1));

        if (k == LZW_END) break;
        if (k == LZW_CLEAR) {
            // Entries at or above nextCode are never read, so the pairs need
            // not be wiped: a stream of clear codes stays cheap.
            nextCode = LZW_FIRST;
            codeWidth = LZW_MIN_WIDTH;
            previous = -1;
            continue;
        }
        // Above nextCode the string is unknown; a code equal to it needs a
        // previous string to extend and a free entry to describe it.
        if (k > nextCode || (k == nextCode && (previous < 0 || nextCode >= LZW_CODES))) {
            result = LzwResult::BAD_CODE;
            break;
        }

        if (previous < 0) {
            const uint8_t byte = uint8_t(k);  // below LZW_FIRST here, so a byte
            result = emit(out, fill, limit, &byte, 1);
        } else {
            uint32_t start;
            if (k < nextCode) {
                start = spellCode(table, scratch, LZW_SCRATCH, k);
            } else {
                start = spellCode(table, scratch, LZW_SCRATCH - 1, previous);
                scratch[LZW_SCRATCH - 1] = scratch[start];
            }
            result = emit(out, fill, limit, scratch + start, LZW_SCRATCH - start);
            // The entry the encoder made one code ago: the previous string and
            // this string's first byte.
            if (nextCode < LZW_CODES && nextCode > previous) {
                table.pairs[nextCode] = lzwPair(previous, scratch[start]);
                nextCode++;
            }
        }
        if (result != LzwResult::OK) break;
        if (nextCode + 1 == (int32_t(1) << codeWidth) && nextCode < LZW_CODES) codeWidth++;
        previous = k;
    }
    out.size = fill;
    return result;
}

}  // namespace

LzwResult lzwDecode(const uint8_t* in, size_t size, uint64_t maxBytes, LzwBuffer& out) {
    LzwDecoder* decoder = static_cast<LzwDecoder*>(malloc(sizeof(LzwDecoder)));
    if (decoder == nullptr) return LzwResult::OUT_OF_MEMORY;
    resetLzwTable(decoder->table);
    const size_t limit = maxBytes < SIZE_MAX ? size_t(maxBytes) : SIZE_MAX;
    const LzwResult result = decodeCodes(*decoder, in, size, limit, out);
    free(decoder);
    return result;
}

}  // namespace lzw
