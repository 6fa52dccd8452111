// The LZW code numbers, and the encoder's dictionary: for a string w (a
// code) followed by a byte b, the code that stands for the longer string, if
// there is one yet.
//
// Most strings have few followers, so the dictionary answers most questions
// from one 32-bit entry: for w a byte, the entry of the pair (w, b); for a
// longer string w, the entry of its first follower, which holds that
// follower's byte. Further followers go to an open-addressing hash with
// linear probing over 64-bit slots, each a key (w and b) with its code. The
// direct entries, 512 KiB, and the slots the hash uses stay in a core's
// second-level cache, and a question asked there is one load. Entries carry
// the dictionary's generation, which the clear code advances, so that
// clearing costs nothing until the generations run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzw {

constexpr int32_t LZW_CLEAR = 256;    // empties the dictionary, width back to 9
constexpr int32_t LZW_END = 257;      // end of the stream
constexpr int32_t LZW_FIRST = 258;    // first dictionary entry
constexpr int32_t LZW_LAST = 0xFFFC;  // last entry before the dictionary is cleared
constexpr int32_t LZW_CODES = 65536;
constexpr uint32_t LZW_MIN_WIDTH = 9;

constexpr uint32_t LZW_DIRECT_ENTRIES = 2 * 65536;  // pairs of bytes, then first followers
constexpr uint32_t LZW_HASH_SLOTS = 98304;          // half as many again as the codes
constexpr uint32_t LZW_GENERATIONS = 256;

// Memory for a coder's tables, on huge pages where the system allows:
// questions go all over the tables, and with small pages most of them would
// also miss the processor's cache of page addresses. Null when it cannot be
// had; released with free.
void* allocateTables(size_t bytes);

struct LzwDictionary {
    uint32_t direct[LZW_DIRECT_ENTRIES];  // generation << 24 | b << 16 | code
    uint64_t slots[LZW_HASH_SLOTS];       // generation << 40 | w << 24 | b << 16 | code
    uint32_t generation;                  // 1 .. LZW_GENERATIONS - 1; older ones are empty
    int32_t nextCode;
};

// A fresh, empty dictionary.
void startLzwDictionary(LzwDictionary& dictionary);
// Empties it, as the clear code does.
void clearLzwDictionary(LzwDictionary& dictionary);

// Where the direct entry for (w, b) lies: for a byte w, the pair's own;
// for a longer string, its first follower's.
inline uint32_t pairIndex(int32_t w, int32_t b) { return uint32_t(w) << 8 | uint32_t(b); }
inline uint32_t followerIndex(int32_t w) { return 65536 + uint32_t(w); }
inline uint32_t directIndex(int32_t w, int32_t b) { return w < 256 ? pairIndex(w, b) : followerIndex(w); }

// The upper half of a direct entry that holds byte b in this generation.
inline uint32_t directTag(uint32_t generation, int32_t b) { return generation << 24 | uint32_t(b) << 16; }

inline bool directIsEmpty(uint32_t generation, uint32_t entry) { return entry >> 24 != generation; }

// The code in a direct entry, read on its own: a load of its half of the
// entry goes out beside the load of the whole, so the next lookup, which
// needs only the code, does not wait for the bits to be taken apart.
inline int32_t directCode(const uint32_t& entry) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    constexpr size_t CODE_OFFSET = 2;
#else
    constexpr size_t CODE_OFFSET = 0;
#endif
    uint16_t code;
    memcpy(&code, reinterpret_cast<const uint8_t*>(&entry) + CODE_OFFSET, sizeof code);
    return code;
}

// The pair (w, b) with the generation: a slot holds it when its upper 48
// bits are equal to it.
inline uint64_t lzwKey(uint32_t generation, int32_t w, int32_t b) {
    return uint64_t(generation) << 24 | uint64_t(w) << 8 | uint64_t(b);
}

inline uint32_t lzwHomeSlot(uint64_t key) {
    const uint32_t mixed = uint32_t(key) * 0x9E3779B1u;
    return uint32_t((uint64_t(mixed) * LZW_HASH_SLOTS) >> 32);
}

inline bool slotIsEmpty(uint32_t generation, uint64_t slot) { return slot >> 40 != generation; }

// The slot at which the probe for key stopped: the index of the key's slot
// when the pair is present, else of an empty slot where it can go. The
// helpers take the generation as a value, which the encoder keeps in a
// register.
inline uint32_t findOrSlot(const LzwDictionary& dictionary, uint64_t key) {
    const uint32_t generation = uint32_t(key >> 24);
    uint32_t i = lzwHomeSlot(key);
    for (;;) {
        const uint64_t slot = dictionary.slots[i];
        if (slot >> 16 == key || slotIsEmpty(generation, slot)) return i;
        i = i + 1 == LZW_HASH_SLOTS ? 0 : i + 1;
    }
}

}  // namespace lzw
