#include <cstdint>
#include <cstdlib>

#include "code_writer.h"
#include "lzw.h"
#include "lzw_table.h"

namespace lzw {

namespace {

// The most bytes the stream of size input bytes can take, with the writer's
// slack: each input byte ends at most one code, a clear code comes after
// more than 32,768 codes, and the end code and the padding follow; codes are
// 16 bits at most. Zero when the bound does not fit a size_t.
size_t streamBound(size_t size) {
    const size_t codes = size + size / 32768 + 2;
    return codes < size || codes > SIZE_MAX / 2 - 8 - WRITER_SLACK ? 0 : 2 * codes + 1 + WRITER_SLACK;
}

// Takes the next code for a new entry, widening the codes when it needs it.
inline uint32_t takeCode(LzwDictionary& dictionary, LzwCodeWriter& writer) {
    const int32_t code = dictionary.nextCode++;
    if (dictionary.nextCode >= (int32_t(1) << writer.codeWidth)) writer.codeWidth++;
    return uint32_t(code);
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
bool writeCodes(LzwDictionary& dictionary, const uint8_t* in, size_t size, LzwBuffer& out) {
    LzwCodeWriter writer{0, 0, LZW_MIN_WIDTH, out.data, out.size};
    // The room is made once, from the bound: growing it as the stream goes
    // would copy or remap what is written, and a check per code costs more.
    const size_t bound = streamBound(size);
    if (bound == 0 || !makeRoom(out, writer, bound)) return false;
    // Every single byte is a code, so the first byte always starts the string.
    if (size != 0) {
        int32_t w = in[0];
        uint32_t generation = dictionary.generation;
        for (size_t pos = 1; pos < size; pos++) {
            const int32_t b = in[pos];
            const uint32_t at = directIndex(w, b);
            const uint32_t entry = dictionary.direct[at];
            const uint32_t tag = directTag(generation, b);
            if ((entry & 0xFFFF0000u) == tag) {
                w = int32_t(entry & 0xFFFF);
                continue;
            }
            uint32_t slot = 0;
            const bool direct = directIsEmpty(generation, entry);
            uint64_t key = 0;
            if (!direct) {
                key = lzwKey(generation, w, b);
                slot = findOrSlot(dictionary, key);
                const uint64_t found = dictionary.slots[slot];
                if (!slotIsEmpty(generation, found)) {
                    w = int32_t(found & 0xFFFF);
                    continue;
                }
            }
            putCode(writer, w);
            if (dictionary.nextCode > LZW_LAST) {
                putCode(writer, LZW_CLEAR);
                clearLzwDictionary(dictionary);
                generation = dictionary.generation;
                writer.codeWidth = LZW_MIN_WIDTH;
            } else if (direct) {
                dictionary.direct[at] = tag | takeCode(dictionary, writer);
            } else {
                dictionary.slots[slot] = key << 16 | takeCode(dictionary, writer);
            }
            w = b;
        }
        putCode(writer, w);
        // The end code takes the width of the next code number.
        if (dictionary.nextCode + 1 == (int32_t(1) << writer.codeWidth)) writer.codeWidth++;
    }
    putCode(writer, LZW_END);
    finishCodes(writer);
    out.size = writer.fill;
    return true;
}

}  // namespace

LzwResult lzwEncode(const uint8_t* in, size_t size, LzwBuffer& out) {
    LzwDictionary* dictionary = static_cast<LzwDictionary*>(allocateTables(sizeof(LzwDictionary)));
    if (dictionary == nullptr) return LzwResult::OUT_OF_MEMORY;
    startLzwDictionary(*dictionary);
    const bool written = writeCodes(*dictionary, in, size, out);
    free(dictionary);
    return written ? LzwResult::OK : LzwResult::OUT_OF_MEMORY;
}

}  // namespace lzw
