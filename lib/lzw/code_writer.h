// Packs codes of the current width into bytes, most significant bit first.
// Meant to live in a local variable, so its fields stay in registers while
// the buffer it points to is written. Each code is one unaligned 8-byte
// store of the pending bits, whatever their count, and the whole bytes among
// them are counted as written: no branch on how full the bits are. The
// encoder makes room for the stream and WRITER_SLACK bytes more before it
// starts, so a code never checks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzw {

// Bytes past the stream that the last stores may touch.
constexpr size_t WRITER_SLACK = 8;

struct LzwCodeWriter {
    uint64_t bits;         // the pending bits, from the top; the rest zero
    uint32_t pendingBits;  // 0..7 between codes
    uint32_t codeWidth;    // 9..16
    uint8_t* bytes;        // room reserved from fill on
    size_t fill;
};

inline void putCode(LzwCodeWriter& writer, int32_t code) {
    writer.bits |= uint64_t(uint32_t(code)) << (64 - writer.pendingBits - writer.codeWidth);
    writer.pendingBits += writer.codeWidth;
    const uint64_t word = __builtin_bswap64(writer.bits);
    memcpy(writer.bytes + writer.fill, &word, 8);
    const uint32_t whole = writer.pendingBits >> 3;
    writer.fill += whole;
    writer.bits <<= whole * 8;
    writer.pendingBits &= 7;
}

// Counts the last partial byte, already stored and padded with zero bits.
inline void finishCodes(LzwCodeWriter& writer) {
    if (writer.pendingBits > 0) writer.fill++;
    writer.bits = 0;
    writer.pendingBits = 0;
}

}  // namespace lzw
