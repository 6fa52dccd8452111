// The LZW dictionary: the (prefix code, byte) pair of every code, and an
// open-addressing hash over those pairs so the encoder can ask "is string w
// followed by byte b already a code?" in a few probes.
//
// Both arrays are packed (a pair in 32 bits, a slot in 16) so that the whole
// table, about 576 KiB, stays in a core's second-level cache: the probes jump
// all over it, and the encoder's speed is set by how long each probe waits.
#pragma once

#include <cstdint>

namespace lzw {

constexpr int32_t LZW_CLEAR = 256;      // empties the dictionary, width back to 9
constexpr int32_t LZW_END = 257;        // end of the stream
constexpr int32_t LZW_FIRST = 258;      // first dictionary entry
constexpr int32_t LZW_LAST = 0xFFFC;    // last entry before the dictionary is cleared
constexpr int32_t LZW_SLOTS = 0x28001;  // prime, so double hashing reaches every slot
constexpr int32_t LZW_CODES = 65536;
constexpr uint32_t LZW_MIN_WIDTH = 9;

constexpr uint32_t LZW_NO_PAIR = 0xFFFFFFFF;  // unused entry of pairs
constexpr uint16_t LZW_EMPTY_SLOT = 0xFFFF;   // no code is 0xFFFF while slots are in use

struct LzwTable {
    uint32_t pairs[LZW_CODES];      // lzwPair(prefix, byte) of each code
    uint16_t hashSlots[LZW_SLOTS];  // a code, or LZW_EMPTY_SLOT
    int32_t nextCode;
};

// prefix is -1 for a single byte; prefix + 1 takes the upper 24 bits.
inline uint32_t lzwPair(int32_t prefix, int32_t byte) { return (uint32_t(prefix + 1) << 8) | uint32_t(byte); }
inline int32_t pairPrefix(uint32_t pair) { return int32_t(pair >> 8) - 1; }
inline uint8_t pairByte(uint32_t pair) { return uint8_t(pair); }

inline int32_t lzwHash(int32_t prefix, int32_t byte) {
    return int32_t((uint32_t(prefix) * 6627u + uint32_t(byte) * 1031u + 7658u) & 0x1FFFFu);
}

void resetLzwTable(LzwTable& table);

// Returns the slot at which the probe for (prefix, byte) stopped: it holds the
// pair's code when the pair is present, and is empty when it is not.
inline int32_t findOrSlot(const LzwTable& table, int32_t prefix, int32_t byte) {
    const int32_t h = lzwHash(prefix, byte);
    const uint32_t pair = lzwPair(prefix, byte);
    int32_t i = h;
    uint16_t code = table.hashSlots[i];
    if (code == LZW_EMPTY_SLOT || table.pairs[code] == pair) return i;
    const int32_t step = h == 0 ? 1 : LZW_SLOTS - h;
    for (;;) {
        i -= step;
        if (i < 0) i += LZW_SLOTS;
        code = table.hashSlots[i];
        if (code == LZW_EMPTY_SLOT || table.pairs[code] == pair) return i;
    }
}

}  // namespace lzw
