// Packs codes of the current width into bytes, most significant bit first.
// Meant to live in a local variable, so its fields stay in registers while
// the block buffer it points to is written.
#pragma once

#include <cstdint>

#include "block_io.h"

namespace lzw {

struct LzwCodeWriter {
    uint32_t bitAccumulator;  // the low pendingBits bits are not yet written
    uint32_t pendingBits;     // 0..7 between codes
    uint32_t codeWidth;       // 9..16
    BlockWriter* bytes;
};

inline void putCode(LzwCodeWriter& writer, int32_t code) {
    writer.bitAccumulator = (writer.bitAccumulator << writer.codeWidth) | uint32_t(code);
    writer.pendingBits += writer.codeWidth;
    while (writer.pendingBits >= 8) {
        writer.pendingBits -= 8;
        writeByte(*writer.bytes, uint8_t(writer.bitAccumulator >> writer.pendingBits));
    }
}

// Pads the last partial byte with zero bits.
inline void finishCodes(LzwCodeWriter& writer) {
    if (writer.pendingBits > 0)
        writeByte(*writer.bytes, uint8_t(writer.bitAccumulator << (8 - writer.pendingBits)));
    writer.pendingBits = 0;
    flushWriter(*writer.bytes);
}

}  // namespace lzw
