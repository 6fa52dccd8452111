// Unsigned LEB128: 7 bits per byte, least significant group first, bit 7 set
// on every byte but the last. A 32-bit value takes 1 to 5 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cm {

constexpr uint32_t VARINT_MAX_BYTES = 5;

enum class VarintRead : uint8_t {
    OK,
    CUT_SHORT,  // the input ends inside the field
    TOO_LONG,   // the field runs past five bytes
    TOO_LARGE,  // five bytes whose value needs more than 32 bits
};

// Writes value at out, which has room for VARINT_MAX_BYTES; returns the
// bytes written.
size_t writeVarint(uint8_t* out, uint32_t value);

// Reads the field at bytes[pos] and moves pos past it. A value past 32 bits
// is refused rather than cut, so that no two fields read as the same value.
VarintRead readVarint(const uint8_t* bytes, size_t size, size_t& pos, uint32_t& value);

}  // namespace cm
