// Unsigned LEB128: 7 bits per byte, least significant group first, bit 7 set
// on every byte but the last. A 32-bit value takes 1 to 5 bytes.
#pragma once

#include <cstdint>
#include <cstdio>

namespace cm {

constexpr uint32_t VARINT_MAX_BYTES = 5;

// Returns false when a byte could not be written.
bool writeVarint(FILE* out, uint32_t value);

// Returns false when the input ends inside the field or the field runs past
// five bytes. Bits beyond the 32nd are dropped.
bool readVarint(FILE* in, uint32_t& value);

}  // namespace cm
