#include <cstdlib>
#include <cstring>

#include "block_io.h"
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
    BlockReader reader;
    BlockWriter writer;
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

// Appends a string to the output block. Fields are copied to locals by the
// caller's loop, so this takes the fill count by reference.
inline void emit(BlockWriter& writer, uint32_t& fill, const uint8_t* bytes, uint32_t count) {
    if (count > LZW_IO_BLOCK - fill) {
        writer.fill = fill;
        writeBytes(writer, bytes, count);
        fill = writer.fill;
        return;
    }
    uint8_t* to = writer.buffer + fill;
    fill += count;
    if (count <= 8) {
        for (uint32_t i = 0; i < count; i++) to[i] = bytes[i];
    } else {
        memcpy(to, bytes, count);
    }
}

int decodeCodes(LzwDecoder& decoder) {
    LzwTable& table = decoder.table;
    BlockReader& reader = decoder.reader;
    BlockWriter& writer = decoder.writer;
    uint8_t* scratch = decoder.scratch;

    uint32_t inPos = reader.pos;
    uint32_t inEnd = reader.end;
    uint32_t fill = writer.fill;
    int32_t nextCode = table.nextCode;
    uint32_t codeWidth = LZW_MIN_WIDTH;
    uint64_t bits = 0;  // the low bitCount bits are not yet part of a code
    uint32_t bitCount = 0;
    int32_t previous = -1;  // no previous code after the start or a clear
    int status;
    for (;;) {
        while (bitCount < codeWidth) {
            if (inPos == inEnd) {
                // A partly assembled code at the end of the input is dropped.
                if (!refillReader(reader)) {
                    status = ferror(reader.in) ? 1 : 0;
                    break;
                }
                inPos = 0;
                inEnd = reader.end;
            }
            bits = (bits << 8) | reader.buffer[inPos++];
            bitCount += 8;
        }
        if (bitCount < codeWidth) break;
        bitCount -= codeWidth;
        const int32_t k = int32_t((bits >> bitCount) & ((uint64_t(1) << codeWidth) - 1));

        if (k == LZW_END) {
            status = 0;
            break;
        }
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
            status = 1;
            break;
        }

        if (previous < 0) {
            const uint8_t byte = uint8_t(k);  // below LZW_FIRST here, so a byte
            emit(writer, fill, &byte, 1);
        } else {
            uint32_t start;
            if (k < nextCode) {
                start = spellCode(table, scratch, LZW_SCRATCH, k);
            } else {
                start = spellCode(table, scratch, LZW_SCRATCH - 1, previous);
                scratch[LZW_SCRATCH - 1] = scratch[start];
            }
            emit(writer, fill, scratch + start, LZW_SCRATCH - start);
            // The entry the encoder made one code ago: the previous string and
            // this string's first byte.
            if (nextCode < LZW_CODES && nextCode > previous) {
                table.pairs[nextCode] = lzwPair(previous, scratch[start]);
                nextCode++;
            }
        }
        if (nextCode + 1 == (int32_t(1) << codeWidth) && nextCode < LZW_CODES) codeWidth++;
        previous = k;
    }
    writer.fill = fill;
    return status;
}

}  // namespace

int lzwDecode(FILE* in, FILE* out) {
    LzwDecoder* decoder = static_cast<LzwDecoder*>(malloc(sizeof(LzwDecoder)));
    if (decoder == nullptr) {
        fclose(in);
        fclose(out);
        return 1;
    }
    resetLzwTable(decoder->table);
    startReader(decoder->reader, in);
    startWriter(decoder->writer, out);

    int status = decodeCodes(*decoder);
    flushWriter(decoder->writer);
    if (decoder->writer.failed) status = 1;
    fclose(in);
    if (fclose(out) != 0) status = 1;
    free(decoder);
    return status;
}

}  // namespace lzw
