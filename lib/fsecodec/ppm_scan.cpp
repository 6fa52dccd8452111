#include "ppm_scan.h"

#include <cstring>

#include "byte_buffers.h"

namespace fsecodec {

namespace {

constexpr uint8_t PPM_MAGIC[3] = {'P', '6', '\n'};
constexpr uint32_t PPM_MAXVAL = 255;

// isspace in the "C" locale, the only one the programs run in.
bool isCSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A number as fscanf's %u reads it: white space skipped, an optional sign,
// decimal digits converted as strtoul converts them (an unsigned long, which
// the minus sign negates and which saturates when the digits overflow it),
// then cut to 32 bits. Reading stops at the first byte that is not a digit.
// false when no digit follows.
bool scanUnsigned(ByteReader* in, uint32_t* value) {
    const uint8_t* data = in->data;
    size_t pos = in->pos;
    while (pos < in->size && isCSpace(data[pos])) pos++;
    bool negative = false;
    if (pos < in->size && (data[pos] == '+' || data[pos] == '-')) negative = data[pos++] == '-';
    size_t digitsStart = pos;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; pos < in->size && data[pos] >= '0' && data[pos] <= '9'; pos++) {
        uint64_t digit = data[pos] - '0';
        if (magnitude > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (pos == digitsStart) return false;
    uint64_t converted = overflow ? UINT64_MAX : negative ? 0 - magnitude : magnitude;
    *value = uint32_t(converted);
    in->pos = pos;
    return true;
}

}  // namespace

Code scanPpmHeader(const uint8_t* file, size_t size, PpmHeader* header) {
    *header = PpmHeader{};
    if (size < sizeof PPM_MAGIC || memcmp(file, PPM_MAGIC, sizeof PPM_MAGIC) != 0) return Code::NOT_PPM;
    ByteReader in{file, size, sizeof PPM_MAGIC};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 0;
    if (!scanUnsigned(&in, &width) || !scanUnsigned(&in, &height) || !scanUnsigned(&in, &maxval))
        return Code::PPM_UNSUPPORTED;
    // Other maximum values would need two bytes per sample.
    if (maxval != PPM_MAXVAL || width == 0 || height == 0) return Code::PPM_UNSUPPORTED;
    const uint64_t samples = uint64_t(width) * height;
    if (samples > SIZE_MAX / 3) return Code::IMAGE_TOO_LARGE;
    // The single white-space byte that ends the header (or whatever byte
    // stands there); at the end of the file there are no pixels to follow.
    if (takeBytes(&in, 1) == nullptr || bytesLeft(in) < 3 * size_t(samples)) return Code::PPM_TRUNCATED;
    *header = PpmHeader{width, height, in.pos};
    return Code::OK;
}

}  // namespace fsecodec
