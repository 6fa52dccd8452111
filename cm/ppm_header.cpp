/*
 * Reads and writes the single PPM header layout the codec uses. The fixed magic and maxval strings
 * are compared byte for byte, and width and height are bare decimal numbers, each ended by one
 * consumed byte.
 */
#include "ppm_header.h"

#include <cstring>

namespace cm {

namespace {

const uint8_t PPM_MAGIC[3] = {'P', '6', '\n'};
const uint8_t PPM_MAXVAL[4] = {'2', '5', '5', '\n'};

bool readExactly(FILE* in, const uint8_t* expected, size_t count) {
    uint8_t bytes[4];
    return fread(bytes, 1, count, in) == count && memcmp(bytes, expected, count) == 0;
}

}  // namespace

uint64_t readPpmNumber(FILE* in) {
    uint64_t value = 0;
    for (;;) {
        const int byte = getc(in);
        if (byte == EOF || (byte & 0xF0) != 0x30) return value;
        value = value * 10 + uint64_t(byte & 0x0F);
    }
}

bool readPpmHeader(FILE* in, uint64_t& width, uint64_t& height) {
    if (!readExactly(in, PPM_MAGIC, sizeof PPM_MAGIC)) return false;
    width = readPpmNumber(in);
    height = readPpmNumber(in);
    // A zero also catches a missing number, because readPpmNumber returns 0 when the first byte it
    // reads is not a digit.
    if (width == 0 || height == 0) return false;
    return readExactly(in, PPM_MAXVAL, sizeof PPM_MAXVAL);
}

bool writeDecimal(FILE* out, uint32_t value) {
    char digits[10];
    size_t count = 0;
    do {
        // Digits are filled from the end of the buffer backwards; ten places hold 4294967295, the
        // largest uint32_t.
        digits[sizeof digits - ++count] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return fwrite(digits + sizeof digits - count, 1, count, out) == count;
}

bool writePpmHeader(FILE* out, uint32_t width, uint32_t height) {
    return fwrite(PPM_MAGIC, 1, sizeof PPM_MAGIC, out) == sizeof PPM_MAGIC && writeDecimal(out, width) &&
           putc(' ', out) != EOF && writeDecimal(out, height) && putc('\n', out) != EOF &&
           fwrite(PPM_MAXVAL, 1, sizeof PPM_MAXVAL, out) == sizeof PPM_MAXVAL;
}

}  // namespace cm
