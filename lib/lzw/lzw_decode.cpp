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

// The string of each single-byte code, with room for a whole block past the
// last, so that a byte code is copied as any other string.
struct ByteStrings {
    uint8_t bytes[256 + COPY_SLACK];
    constexpr ByteStrings() : bytes() {
        for (int i = 0; i < 256; i++) bytes[i] = uint8_t(i);
    }
};
constexpr ByteStrings BYTE_STRINGS;

inline void copy16(uint8_t* to, const uint8_t* from) {
    uint8_t block[COPY_SLACK];
    memcpy(block, from, COPY_SLACK);
    memcpy(to, block, COPY_SLACK);
}

// Copies the count bytes at from to to, which lies after them: in 16-byte
// blocks, the last running over the end into room that later strings
// overwrite. A block reads only bytes already final when the source ends
// before the target. For the code that extends the previous string the
// source runs one byte into the target, and that byte, the first of the
// target, is read again once written.
inline void copyString(uint8_t* to, const uint8_t* from, size_t count) {
    copy16(to, from);
    for (size_t i = COPY_SLACK; i < count; i += COPY_SLACK) copy16(to + i, from + i);
    to[count - 1] = from[count - 1];
}

// Appends the count bytes at from to the output when the room left is too
// small for copyString's blocks; the buffer grows only when full.
Code emitNearEnd(platform::OutputBuffer& out, size_t& fill, size_t limit, size_t from, size_t count) {
    if (count > out.capacity - fill) {
        out.size = fill;
        const Code room = reserveBytes(out, count, limit);
        if (isError(room)) return room;
    }
    uint8_t* to = out.bytes + fill;
    if (out.capacity - fill >= count + COPY_SLACK) {
        copyString(to, out.bytes + from, count);
    } else {
        for (size_t i = 0; i < count; i++) to[i] = out.bytes[from + i];
    }
    fill += count;
    return Code::OK;
}

// Bits of the stream, most significant first: the next code is in the top
// bits of `bits`, of which `count` are valid.
struct CodeReader {
    const uint8_t* in;
    size_t size;
    size_t pos;  // next byte not yet in bits
    uint64_t bits;
    uint32_t count;
};

// Tops the reader up to at least 56 bits while eight bytes remain, else to
// as many as are left.
inline void refill(CodeReader& reader) {
    if (reader.size - reader.pos >= 8) {
        uint64_t word;
        memcpy(&word, reader.in + reader.pos, 8);
        reader.bits |= __builtin_bswap64(word) >> reader.count;
        const uint32_t taken = (63 - reader.count) >> 3;
        reader.pos += taken;
        reader.count += taken * 8;
    } else {
        while (reader.count <= 56 && reader.pos != reader.size) {
            reader.bits |= uint64_t(reader.in[reader.pos++]) << (56 - reader.count);
            reader.count += 8;
        }
    }
}

Code decodeCodes(LzwDecoder& decoder, const uint8_t* in, size_t size, size_t limit,
                 platform::OutputBuffer& out) {
    CodeReader reader{in, size, 0, 0, 0};
    size_t fill = out.size;
    // The buffer as the loop sees it; it changes only where it grows.
    uint8_t* data = out.bytes;
    size_t capacity = out.capacity;
    int32_t nextCode = LZW_FIRST;
    uint32_t codeWidth = LZW_MIN_WIDTH;
    bool hasPrevious = false;  // none after the start or a clear
    size_t base = fill;        // where the dictionary was last emptied
    size_t previousStart = 0;
    size_t previousLength = 0;
    // Byte codes are strings of length 1; their offsets are never read.
    for (int32_t k = 0; k < 256; k++) {
        decoder.start[k] = 0;
        decoder.length[k] = 1;
    }
    Code result = Code::OK;
    for (;;) {
        if (reader.count < codeWidth) {
            refill(reader);
            // A partly assembled code at the end of the input is dropped.
            if (reader.count < codeWidth) break;
        }
        const int32_t k = int32_t(reader.bits >> (64 - codeWidth));
        reader.bits <<= codeWidth;
        reader.count -= codeWidth;

        if (uint32_t(k - LZW_CLEAR) <= uint32_t(LZW_END - LZW_CLEAR)) {
            if (k == LZW_END) break;
            // Entries at or above nextCode are never read, so they need not
            // be wiped: a stream of clear codes stays cheap.
            nextCode = LZW_FIRST;
            codeWidth = LZW_MIN_WIDTH;
            hasPrevious = false;
            base = fill;
            continue;
        }
        // The entry the encoder made one code ago: the previous string and
        // the first byte of this string, which follows it in the output. It
        // is laid down before this code is looked up, since a code equal to
        // nextCode stands for that very entry.
        const bool grows = hasPrevious && nextCode < LZW_CODES;
        if (grows) {
            decoder.start[nextCode] = uint32_t(previousStart - base);
            decoder.length[nextCode] = uint16_t(previousLength + 1);
        }
        // Above nextCode the string is unknown; a code equal to it needs a
        // previous string to extend and a free entry to describe it.
        if (k >= nextCode && (k > nextCode || !grows)) {
            result = Code::DAMAGED_INPUT;
            break;
        }
        const size_t length = decoder.length[k];
        if (capacity - fill >= length + COPY_SLACK) {
            // Chosen by mask, not by branch: on mixed data whether a code is
            // a byte or a longer string follows no pattern. (k & 0xFF keeps
            // the unused byte address inside its table.)
            const uintptr_t isString = uintptr_t(0) - uintptr_t(k >= 256);
            const uintptr_t byteString = reinterpret_cast<uintptr_t>(BYTE_STRINGS.bytes + (k & 0xFF));
            const uintptr_t storedString = reinterpret_cast<uintptr_t>(data + base + decoder.start[k]);
            const uint8_t* from =
                reinterpret_cast<const uint8_t*>((byteString & ~isString) | (storedString & isString));
            copyString(data + fill, from, length);
            fill += length;
        } else {
            if (k < 256) {
                result = fill == capacity ? (out.size = fill, reserveBytes(out, 1, limit)) : Code::OK;
                if (isError(result)) break;
                out.bytes[fill++] = uint8_t(k);
            } else {
                result = emitNearEnd(out, fill, limit, base + decoder.start[k], length);
                if (isError(result)) break;
            }
            data = out.bytes;
            capacity = out.capacity;
        }
        nextCode += grows;
        if (nextCode + 1 == (int32_t(1) << codeWidth) && nextCode < LZW_CODES) codeWidth++;
        hasPrevious = true;
        previousStart = fill - length;
        previousLength = length;
    }
    out.size = fill;
    return result;
}

}  // namespace

Code lzwDecode(const uint8_t* in, size_t size, uint64_t maxBytes, platform::OutputBuffer& out) {
    LzwDecoder* decoder = static_cast<LzwDecoder*>(allocateTables(sizeof(LzwDecoder)));
    if (decoder == nullptr) return Code::OUT_OF_MEMORY;
    const size_t limit = maxBytes < SIZE_MAX ? size_t(maxBytes) : SIZE_MAX;
    // Room for the usual output is made at the start: growing a large
    // buffer remaps it, and the pages it moves lose their huge pages. If
    // that much cannot be had, the buffer grows as the strings need it.
    const size_t room = out.size < limit ? limit - out.size : 0;
    const size_t guess = size < room / GUESS_BYTES_PER_INPUT ? size * GUESS_BYTES_PER_INPUT : room;
    if (guess > 0) reserveBytes(out, guess, limit);
    const Code result = decodeCodes(*decoder, in, size, limit, out);
    free(decoder);
    return result;
}

}  // namespace lzw
