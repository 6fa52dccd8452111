// The one PPM header form cmenc accepts as an image and cmdec writes back:
// "P6\n", width, a separator, height, a separator, "255\n", then the pixels.
#pragma once

#include <cstdint>
#include <cstdio>

namespace cm {

// Reads one header number: bytes 0x30..0x3F are digits worth their low four
// bits, and the first other byte (consumed) or the end of the input ends it.
// Nothing is skipped before the first digit. Wraps modulo 2^64.
uint64_t readPpmNumber(FILE* in);

// Reads the header from the start of the input. Returns false when it is not
// the accepted form (the input then goes to the data kind); the input
// position is then somewhere inside the header.
bool readPpmHeader(FILE* in, uint64_t& width, uint64_t& height);

// Writes width and height in decimal without leading zeros.
bool writeDecimal(FILE* out, uint32_t value);

// Writes "P6\n<width> <height>\n255\n". Returns false when a byte could not be
// written.
bool writePpmHeader(FILE* out, uint32_t width, uint32_t height);

}  // namespace cm
