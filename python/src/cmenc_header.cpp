#include "cmenc_header.h"

#include <cstring>
#include <limits>

namespace python {

namespace {

// A header number: bytes 0x30..0x3F are digits worth their low four bits;
// the first other byte is consumed and ends it, as does the end of the file.
// Nothing is skipped before the first digit, and the value wraps modulo 2^64.
uint64_t readNumber(const uint8_t* file, size_t size, size_t& at) {
    uint64_t value = 0;
    while (at < size) {
        const uint8_t byte = file[at++];
        if ((byte & 0xF0) != 0x30) break;
        value = value * 10 + uint64_t(byte & 0x0F);
    }
    return value;
}

bool startsWith(const uint8_t* file, size_t size, size_t at, const char* expected) {
    const size_t count = strlen(expected);
    return size - at >= count && memcmp(file + at, expected, count) == 0;
}

}  // namespace

bool findCmencImage(const uint8_t* file, size_t size, CmencImage& image) {
    size_t at = 0;
    if (!startsWith(file, size, at, "P6\n")) return false;
    at += 3;
    const uint64_t width = readNumber(file, size, at);
    const uint64_t height = readNumber(file, size, at);
    if (width == 0 || height == 0 || !startsWith(file, size, at, "255\n")) return false;
    at += 4;
    constexpr uint64_t SIDE_MAX = std::numeric_limits<uint32_t>::max();
    if (width > SIDE_MAX || height > SIDE_MAX) return false;
    // width x height x 3 within the bytes left, without overflow.
    const uint64_t left = size - at;
    if (width * 3 > left || height > left / (width * 3)) return false;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.pixels = file + at;
    return true;
}

}  // namespace python
