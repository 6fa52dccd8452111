#include <cstdlib>

#include "block_io.h"
#include "code_writer.h"
#include "lzw.h"
#include "lzw_table.h"

namespace lzw {

namespace {

struct LzwEncoder {
    LzwTable table;
    BlockReader reader;
    BlockWriter writer;
};

// Gives the pair (w, b) the next code, in the slot where its probe stopped.
inline void addEntry(LzwTable& table, LzwCodeWriter& writer, int32_t slot, int32_t w, int32_t b) {
    const int32_t code = table.nextCode++;
    table.hashSlots[slot] = uint16_t(code);
    table.pairs[code] = lzwPair(w, b);
    if (table.nextCode >= (int32_t(1) << writer.codeWidth)) writer.codeWidth++;
}

}  // namespace

bool lzwEncode(FILE* in, FILE* out) {
    LzwEncoder* encoder = static_cast<LzwEncoder*>(malloc(sizeof(LzwEncoder)));
    if (encoder == nullptr) {
        fclose(in);
        fclose(out);
        return false;
    }
    LzwTable& table = encoder->table;
    BlockReader& reader = encoder->reader;
    resetLzwTable(table);
    startReader(reader, in);
    startWriter(encoder->writer, out);
    LzwCodeWriter writer{0, 0, LZW_MIN_WIDTH, &encoder->writer};

    // Every single byte is a code, so the first byte always starts the string.
    int32_t w = readByte(reader);
    if (w >= 0) {
        while (reader.pos < reader.end || refillReader(reader)) {
            const uint8_t* bytes = reader.buffer;
            const uint32_t end = reader.end;
            for (uint32_t pos = reader.pos; pos < end; pos++) {
                const int32_t b = bytes[pos];
                const int32_t slot = findOrSlot(table, w, b);
                const uint16_t code = table.hashSlots[slot];
                if (code != LZW_EMPTY_SLOT) {
                    w = code;
                    continue;
                }
                putCode(writer, w);
                if (table.nextCode > LZW_LAST) {
                    putCode(writer, LZW_CLEAR);
                    resetLzwTable(table);
                    writer.codeWidth = LZW_MIN_WIDTH;
                } else {
                    addEntry(table, writer, slot, w, b);
                }
                w = b;
            }
            reader.pos = end;
        }
        putCode(writer, w);
        // The end code takes the width of the next code number.
        if (table.nextCode + 1 == (int32_t(1) << writer.codeWidth)) writer.codeWidth++;
    }
    putCode(writer, LZW_END);
    finishCodes(writer);

    const bool ok = !encoder->writer.failed && !ferror(in);
    fclose(in);
    const bool closed = fclose(out) == 0;
    free(encoder);
    return ok && closed;
}

}  // namespace lzw
