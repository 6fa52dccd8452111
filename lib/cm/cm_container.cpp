/*
 * Reads and writes the image kind's header, bounds an image's size in memory, wraps and unwraps
 * the data kind's LZW stream, and decides whether cmenc's input is a PPM image or data.
 * classifyInput calls imageBytesWithin with no limits, so only its size-range check applies there.
 */
#include "cm_container.h"

#include <cstdlib>

#include "image_buffer.h"
#include "lzw.h"
#include "ppm_header.h"

namespace cm {

Code readContainerHeader(const uint8_t* container, size_t size, ContainerHeader& header) {
    header = {};
    if (size == 0 || (container[0] != KIND_IMAGE && container[0] != KIND_DATA)) return Code::NOT_A_CONTAINER;
    header.kind = container[0];
    header.payloadAt = 1;
    // The data kind carries no sizes; its LZW stream starts right after the kind byte.
    if (header.kind == KIND_DATA) return Code::OK;
    // No encoder writes a zero side (a zero-sized PPM is coded as data), so a
    // zero is damage; decoding it would report an empty image as success.
    const Code width = readVarint(container, size, header.payloadAt, header.width);
    if (isError(width)) return width;
    if (header.width == 0) return Code::DAMAGED_INPUT;
    const Code height = readVarint(container, size, header.payloadAt, header.height);
    if (isError(height)) return height;
    return header.height == 0 ? Code::DAMAGED_INPUT : Code::OK;
}

size_t writeImageHeader(uint8_t* out, uint32_t width, uint32_t height) {
    out[0] = KIND_IMAGE;
    size_t n = 1;
    n += writeVarint(out + n, width);
    return n + writeVarint(out + n, height);
}

Code imageBytesWithin(uint64_t width, uint64_t height, uint64_t maxPixels, uint64_t maxBytes, size_t& bytes) {
    bytes = 0;
    uint64_t pixels;
    // With a pixel limit set, a product that overflows counts as over the limit; a zero limit
    // skips the test.
    if (maxPixels != 0 && (__builtin_mul_overflow(width, height, &pixels) || pixels > maxPixels))
        return Code::OVER_LIMIT;
    uint64_t total;
    const bool counted = imageBytes(width, height, total);
    // Limits are checked before the address range, so a capped caller sees OVER_LIMIT and not
    // IMAGE_TOO_LARGE.
    if (maxBytes != 0 && (!counted || total > maxBytes)) return Code::OVER_LIMIT;
    if (!counted || total > SIZE_MAX) return Code::IMAGE_TOO_LARGE;
    bytes = size_t(total);
    return Code::OK;
}

Code encodeDataContainer(const uint8_t* data, size_t size, uint8_t*& out, size_t& outSize) {
    out = nullptr;
    outSize = 0;
    platform::OutputBuffer buffer{};
    Code result = lzw::reserveBytes(buffer, 1, SIZE_MAX);
    if (!isError(result)) {
        // The kind byte goes in first, in the byte just reserved, and the LZW stream is appended
        // after it.
        buffer.bytes[buffer.size++] = KIND_DATA;
        result = lzw::lzwEncode(data, size, buffer);
    }
    if (isError(result)) {
        platform::releaseOutput(&buffer);
        return result;
    }
    out = platform::takeOutput(&buffer, &outSize);
    return Code::OK;
}

Code decodeDataPayload(const uint8_t* payload, size_t size, uint64_t maxBytes, uint8_t*& out,
                       size_t& outSize) {
    platform::OutputBuffer buffer{};
    // A zero limit is passed to LZW as no limit at all.
    const Code status = lzw::lzwDecode(payload, size, maxBytes == 0 ? UINT64_MAX : maxBytes, buffer);
    // The bytes before damage are kept, as cmdec keeps them in its output.
    if ((isError(status) && status != Code::DAMAGED_INPUT) || buffer.size == 0) {
        platform::releaseOutput(&buffer);
        out = nullptr;
        outSize = 0;
        return status;
    }
    out = platform::takeOutput(&buffer, &outSize);
    return status;
}

Code classifyInput(const uint8_t* file, size_t size, InputFile& input) {
    input = {};
    uint64_t width = 0;
    uint64_t height = 0;
    size_t pixelsAt = 0;
    // A header that is not accepted is no error: input stays zeroed and is coded as data.
    if (!readPpmHeader(file, size, width, height, pixelsAt)) return Code::OK;
    size_t bytes;
    if (width > UINT32_MAX || height > UINT32_MAX || imageBytesWithin(width, height, 0, 0, bytes) != Code::OK)
        return Code::IMAGE_TOO_LARGE;
    // Only the pixels must be present; bytes past them are left out of input.pixels.
    if (size - pixelsAt < bytes) return Code::TRUNCATED_INPUT;
    input.isImage = true;
    input.width = uint32_t(width);
    input.height = uint32_t(height);
    input.pixels = file + pixelsAt;
    return Code::OK;
}

}  // namespace cm
