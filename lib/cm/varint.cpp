/*
 * Encodes and decodes unsigned LEB128 through one writer and one reader template, each used for
 * 32- and 64-bit values by the public wrappers. The reader bounds the field length by the value's
 * width and refuses final bytes carrying bits beyond it.
 */
#include "varint.h"

namespace cm {

namespace {

template <class Value>
size_t writeField(uint8_t* out, Value value) {
    size_t count = 0;
    // 300 is written as 0xAC then 0x02: the low seven bits with bit 7 set, then the remaining
    // bits.
    while (value >= 0x80) {
        out[count++] = uint8_t((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[count++] = uint8_t(value);
    return count;
}

template <class Value>
ppmc::Code readField(const uint8_t* bytes, size_t size, size_t& pos, Value& value) {
    constexpr uint32_t BITS = 8 * sizeof(Value);
    constexpr uint32_t MAX_BYTES = (BITS + 6) / 7;
    // The last byte carries the bits from 7 x (MAX_BYTES - 1) on: only the
    // ones below BITS fit (4 of a 32-bit value's fifth byte, 1 of a 64-bit
    // value's tenth).
    constexpr uint8_t LAST_BYTE_MAX = uint8_t((1u << (BITS - 7 * (MAX_BYTES - 1))) - 1);
    value = 0;
    for (uint32_t i = 0; i < MAX_BYTES; i++) {
        if (pos == size) return ppmc::Code::TRUNCATED_INPUT;
        const uint8_t byte = bytes[pos++];
        value |= Value(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) != 0) continue;
        // Only the last permitted byte can carry bits past the width: for 32 bits, a fifth byte
        // above 0x0F is refused.
        const bool fits = i < MAX_BYTES - 1 || byte <= LAST_BYTE_MAX;
        return fits ? ppmc::Code::OK : ppmc::Code::DAMAGED_INPUT;
    }
    // Reached only when the last permitted byte still has bit 7 set.
    return ppmc::Code::DAMAGED_INPUT;
}

static_assert(VARINT_MAX_BYTES == (32 + 6) / 7 && VARINT64_MAX_BYTES == (64 + 6) / 7);

}  // namespace

size_t writeVarint(uint8_t* out, uint32_t value) { return writeField(out, value); }

size_t writeVarint64(uint8_t* out, uint64_t value) { return writeField(out, value); }

ppmc::Code readVarint(const uint8_t* bytes, size_t size, size_t& pos, uint32_t& value) {
    return readField(bytes, size, pos, value);
}

ppmc::Code readVarint64(const uint8_t* bytes, size_t size, size_t& pos, uint64_t& value) {
    return readField(bytes, size, pos, value);
}

}  // namespace cm
