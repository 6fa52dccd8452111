// Packs codes of the current width into bytes, most significant bit first.
// Meant to live in a local variable, so its fields stay in registers while
// the buffer it points to is written; the encoder makes room in that buffer
// before each run of codes, so a code never checks for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lzw {

struct LzwCodeWriter {
    uint32_t bitAccumulator;  // the low pendingBits bits are not yet written
    uint32_t pendingBits;     // 0..7 between codes
    uint32_t codeWidth;       // 9..16
    uint8_t* bytes;           // room reserved from fill on
    size_t fill;
};

inline void putCode(LzwCodeWriter& writer, int32_t code) {
    writer.bitAccumulator = (writer.bitAccumulator << writer.codeWidth) | uint32_t(code);
    writer.pendingBits += writer.codeWidth;
    while (writer.pendingBits >= 8) {
        writer.pendingBits -= 8;
        writer.bytes[writer.fill++] = uint8_t(writer.bitAccumulator >> writer.pendingBits);
    }
}

// Pads the last partial byte with zero bits.
inline void finishCodes(LzwCodeWriter& writer) {
    if (writer.pendingBits > 0)
        writer.bytes[writer.fill++] = uint8_t(writer.bitAccumulator << (8 - writer.pendingBits));
    writer.pendingBits = 0;
}

}  // namespace lzw
