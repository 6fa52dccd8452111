// The one PPM header form cmenc accepts as an image and cmdec writes back:
// "P6\n", width, a separator, height, a separator, "255\n", then the pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cm {

// "P6\n", two ten-digit numbers with their separators, "255\n".
constexpr size_t PPM_HEADER_MAX_BYTES = 3 + 2 * (10 + 1) + 4;

// Reads one header number at bytes[pos]: bytes 0x30..0x3F are digits worth
// their low four bits, and the first other byte (consumed) or the end of the
// input ends it. Nothing is skipped before the first digit. Wraps modulo 2^64.
uint64_t readPpmNumber(const uint8_t* bytes, size_t size, size_t& pos);

// Reads the header from the start of the input. Returns false when it is not
// the accepted form (the input then goes to the data kind); otherwise
// pixelsAt is where the pixels start.
bool readPpmHeader(const uint8_t* bytes, size_t size, uint64_t& width, uint64_t& height, size_t& pixelsAt);

// Writes value in decimal without leading zeros (at most ten bytes); returns
// the bytes written.
size_t writeDecimal(uint8_t* out, uint32_t value);

// Writes "P6\n<width> <height>\n255\n" at out, which has room for
// PPM_HEADER_MAX_BYTES; returns the bytes written.
size_t writePpmHeader(uint8_t* out, uint32_t width, uint32_t height);

}  // namespace cm
