// Unsigned LEB128: 7 bits per byte, least significant group first, bit 7 set
// on every byte but the last. A 32-bit value takes 1 to 5 bytes, a 64-bit
// one (the banded container's stream sizes) 1 to 10.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error_code.h"

namespace cm {

using ppmc::Code;
using ppmc::isError;

constexpr uint32_t VARINT_MAX_BYTES = 5;
constexpr uint32_t VARINT64_MAX_BYTES = 10;

// Writes value at out, which has room for VARINT_MAX_BYTES; returns the
// bytes written.
size_t writeVarint(uint8_t* out, uint32_t value);

// Reads the field at bytes[pos] and moves pos past it. A value past 32 bits
// is refused rather than cut, so that no two fields read as the same value.
// TRUNCATED_INPUT when the input ends inside the field, DAMAGED_INPUT when
// it runs past five bytes or its value past 32 bits.
ppmc::Code readVarint(const uint8_t* bytes, size_t size, size_t& pos, uint32_t& value);

// The same for a 64-bit field: out has room for VARINT64_MAX_BYTES, and a
// field past ten bytes or 64 bits is DAMAGED_INPUT.
size_t writeVarint64(uint8_t* out, uint64_t value);
ppmc::Code readVarint64(const uint8_t* bytes, size_t size, size_t& pos, uint64_t& value);

}  // namespace cm
