#include <cstdint>
#include <cstdlib>

#include "code_writer.h"
#include "lzw.h"
#include "lzw_table.h"

namespace lzw {

namespace {

// Input bytes coded between two checks of the output's room.
constexpr size_t LZW_CHUNK = 65536;
// Each input byte ends at most one code and a clear code, 16 bits each.
constexpr size_t MAX_BYTES_PER_INPUT = 4;
// The last string's code, the end code and the padding.
constexpr size_t TAIL_BYTES = 8;

// Gives the pair (w, b) the next code, in the slot where its probe stopped.
inline void addEntry(LzwTable& table, LzwCodeWriter& writer, int32_t slot, int32_t w, int32_t b) {
    const int32_t code = table.nextCode++;
    table.hashSlots[slot] = uint16_t(code);
    table.pairs[code] = lzwPair(w, b);
    if (table.nextCode >= (int32_t(1) << writer.codeWidth)) writer.codeWidth++;
}

// Makes room for count bytes past the writer's fill and points it at the
// (possibly moved) buffer.
inline bool makeRoom(LzwBuffer& out, LzwCodeWriter& writer, size_t count) {
    out.size = writer.fill;
    if (reserveBytes(out, count, SIZE_MAX) != LzwResult::OK) return false;
    writer.bytes = out.data;
    return true;
}

// Writes the codes of the whole input and the end code; false when the
// output cannot grow.
bool writeCodes(LzwTable& table, const uint8_t* in, size_t size, LzwBuffer& out) {
    LzwCodeWriter writer{0, 0, LZW_MIN_WIDTH, out.data, out.size};
    // Every single byte is a code, so the first byte always starts the string.
    if (size != 0) {
        int32_t w = in[0];
        for (size_t pos = 1; pos < size;) {
            const size_t end = size - pos < LZW_CHUNK ? size : pos + LZW_CHUNK;
            if (!makeRoom(out, writer, (end - pos) * MAX_BYTES_PER_INPUT)) return false;
            for (; pos < end; pos++) {
                const int32_t b = in[pos];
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
        }
        if (!makeRoom(out, writer, TAIL_BYTES)) return false;
        putCode(writer, w);
        // The end code takes the width of the next code number.
        if (table.nextCode + 1 == (int32_t(1) << writer.codeWidth)) writer.codeWidth++;
    } else if (!makeRoom(out, writer, TAIL_BYTES)) {
        return false;
    }
    putCode(writer, LZW_END);
    finishCodes(writer);
    out.size = writer.fill;
    return true;
}

}  // namespace

LzwResult lzwEncode(const uint8_t* in, size_t size, LzwBuffer& out) {
    LzwTable* table = static_cast<LzwTable*>(malloc(sizeof(LzwTable)));
    if (table == nullptr) return LzwResult::OUT_OF_MEMORY;
    resetLzwTable(*table);
    const bool written = writeCodes(*table, in, size, out);
    free(table);
    return written ? LzwResult::OK : LzwResult::OUT_OF_MEMORY;
}

}  // namespace lzw
