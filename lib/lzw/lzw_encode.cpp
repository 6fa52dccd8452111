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

// Makes room for count bytes past the writer's fill and points it at the
// (possibly moved) buffer.
inline Code makeRoom(platform::OutputBuffer& out, LzwCodeWriter& writer, size_t count) {
    out.size = writer.fill;
    const Code room = reserveBytes(out, count, SIZE_MAX);
    if (!isError(room)) writer.bytes = out.bytes;
    return room;
}

// Writes the codes of the whole input and the end code; OUT_OF_MEMORY when
// the output cannot grow.
Code writeCodes(LzwDictionary& dictionary, const uint8_t* in, size_t size, platform::OutputBuffer& out) {
    LzwCodeWriter writer{0, 0, LZW_MIN_WIDTH, out.bytes, out.size};
    // The room is made once, from the bound: growing it as the stream goes
    // would copy or remap what is written, and a check per code costs more.
    const size_t bound = streamBound(size);
    if (bound == 0) return Code::OUT_OF_MEMORY;  // a stream no memory could hold
    const Code room = makeRoom(out, writer, bound);
    if (isError(room)) return room;
    // Every single byte is a code, so the first byte always starts the string.
    if (size != 0) {
        // The dictionary's state lives in locals while the loops run: the
        // writer's byte stores may alias anything, and would make the loops
        // reload it from memory after every code.
        uint32_t* const direct = dictionary.direct;
        uint32_t generation = dictionary.generation;
        int32_t nextCode = dictionary.nextCode;
        int32_t widenAt = int32_t(1) << writer.codeWidth;  // the code number that takes one more bit
        // Writes the code of w, which no entry extends by the byte b, and
        // enters (w, b) where its lookup left off: in the empty direct entry
        // at `at`, or else in the hash slot.
        auto endString = [&](int32_t w, int32_t b, uint32_t at, uint32_t slot) {
            putCode(writer, w);
            if (nextCode > LZW_LAST) {
                putCode(writer, LZW_CLEAR);
                clearLzwDictionary(dictionary);
                generation = dictionary.generation;
                nextCode = dictionary.nextCode;
                writer.codeWidth = LZW_MIN_WIDTH;
                widenAt = int32_t(1) << LZW_MIN_WIDTH;
                return;
            }
            const uint32_t code = uint32_t(nextCode++);
            if (nextCode == widenAt) {
                writer.codeWidth++;
                widenAt *= 2;
            }
            if (directIsEmpty(generation, direct[at])) {
                direct[at] = directTag(generation, b) | code;
            } else {
                dictionary.slots[slot] = lzwKey(generation, w, b) << 16 | code;
            }
        };
        const uint8_t* next = in + 1;
        const uint8_t* const end = in + size;
        int32_t w = in[0];
        // Two loops, one for each kind of string w, so that neither chooses
        // where w's entries are: the step from one byte to the next is a
        // load and a compare, and a lookup after a single byte depends only
        // on the input.
        while (next != end) {
            // w is a single byte: the pair (w, b) has an entry of its own.
            int32_t b = *next++;
            uint32_t at = pairIndex(w, b);
            if ((direct[at] & 0xFFFF0000u) != directTag(generation, b)) {
                endString(w, b, at, 0);
                w = b;
                continue;
            }
            w = directCode(direct[at]);
            // w is a longer string: its first follower has an entry, the
            // others are in the hash.
            for (;;) {
                // Most steps match the first follower; they run in a loop
                // of their own, which keeps little more than the code in
                // flight.
                const uint32_t* const followers = direct + followerIndex(0);
                const uint32_t generationTag = directTag(generation, 0);
                uint32_t code = uint32_t(w);
                while (next != end &&
                       (followers[code] & 0xFFFF0000u) == (generationTag | uint32_t(*next) << 16)) {
                    code = uint32_t(directCode(followers[code]));
                    next++;
                }
                w = int32_t(code);
                if (next == end) break;
                b = *next++;
                at = followerIndex(w);
                const uint32_t entry = direct[at];
                uint32_t slot = 0;
                if (!directIsEmpty(generation, entry)) {
                    slot = findOrSlot(dictionary, lzwKey(generation, w, b));
                    const uint64_t found = dictionary.slots[slot];
                    if (!slotIsEmpty(generation, found)) {
                        w = int32_t(found & 0xFFFF);
                        continue;
                    }
                }
                endString(w, b, at, slot);
                w = b;
                break;
            }
        }
        putCode(writer, w);
        // The end code takes the width of the next code number.
        if (nextCode + 1 == widenAt) writer.codeWidth++;
    }
    putCode(writer, LZW_END);
    finishCodes(writer);
    out.size = writer.fill;
    return Code::OK;
}

}  // namespace

Code lzwEncode(const uint8_t* in, size_t size, platform::OutputBuffer& out) {
    LzwDictionary* dictionary = static_cast<LzwDictionary*>(allocateTables(sizeof(LzwDictionary)));
    if (dictionary == nullptr) return Code::OUT_OF_MEMORY;
    startLzwDictionary(*dictionary);
    const Code written = writeCodes(*dictionary, in, size, out);
    free(dictionary);
    return written;
}

}  // namespace lzw
