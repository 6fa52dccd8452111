/*
 * Reads and writes the single accepted PPM header form. readPpmHeader advances one position
 * through the magic, two numbers and the maxval line; writePpmHeader emits that form with a space
 * and a newline as separators.
 */
#include "ppm_header.h"

#include <cstring>

namespace cm {

namespace {

const uint8_t PPM_MAGIC[3] = {'P', '6', '\n'};
const uint8_t PPM_MAXVAL[4] = {'2', '5', '5', '\n'};

bool readExactly(const uint8_t* bytes, size_t size, size_t& pos, const uint8_t* expected, size_t count) {
    // The remaining length is checked before memcmp, so no byte past size is read; pos moves only
    // on a match.
    if (size - pos < count || memcmp(bytes + pos, expected, count) != 0) return false;
    pos += count;
    return true;
}

}  // namespace

uint64_t readPpmNumber(const uint8_t* bytes, size_t size, size_t& pos) {
    uint64_t value = 0;
    while (pos != size) {
        const uint8_t byte = bytes[pos++];
        // A non-digit first byte gives 0, which readPpmHeader then refuses as a width or height.
        if ((byte & 0xF0) != 0x30) break;
        value = value * 10 + uint64_t(byte & 0x0F);
    }
    return value;
}

bool readPpmHeader(const uint8_t* bytes, size_t size, uint64_t& width, uint64_t& height, size_t& pixelsAt) {
    size_t pos = 0;
    if (!readExactly(bytes, size, pos, PPM_MAGIC, sizeof PPM_MAGIC)) return false;
    width = readPpmNumber(bytes, size, pos);
    height = readPpmNumber(bytes, size, pos);
    if (width == 0 || height == 0) return false;
    if (!readExactly(bytes, size, pos, PPM_MAXVAL, sizeof PPM_MAXVAL)) return false;
    pixelsAt = pos;
    return true;
}

size_t writeDecimal(uint8_t* out, uint32_t value) {
    uint8_t digits[10];
    size_t count = 0;
    do {
        // Digits fill the buffer from its end backwards: 305 puts '3', '0', '5' in digits[7..9],
        // and three bytes are copied out.
        digits[sizeof digits - ++count] = uint8_t('0' + value % 10);
        value /= 10;
    } while (value != 0);
    memcpy(out, digits + sizeof digits - count, count);
    return count;
}

size_t writePpmHeader(uint8_t* out, uint32_t width, uint32_t height) {
    size_t n = 0;
    memcpy(out, PPM_MAGIC, sizeof PPM_MAGIC);
    n += sizeof PPM_MAGIC;
    n += writeDecimal(out + n, width);
    out[n++] = ' ';
    n += writeDecimal(out + n, height);
    out[n++] = '\n';
    memcpy(out + n, PPM_MAXVAL, sizeof PPM_MAXVAL);
    return n + sizeof PPM_MAXVAL;
}

}  // namespace cm
