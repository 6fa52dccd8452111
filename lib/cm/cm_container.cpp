#include "cm_container.h"

#include <cstdlib>

#include "image_buffer.h"
#include "lzw.h"
#include "ppm_header.h"

namespace cm {

namespace {

ppmc_status readSize(const uint8_t* container, size_t size, size_t& pos, uint32_t& value) {
    switch (readVarint(container, size, pos, value)) {
        case VarintRead::OK:
            return PPMC_OK;
        case VarintRead::CUT_SHORT:
            return PPMC_TRUNCATED_INPUT;
        case VarintRead::TOO_LONG:
        case VarintRead::TOO_LARGE:
            break;
    }
    return PPMC_DAMAGED_INPUT;
}

ppmc_status statusOf(lzw::LzwResult result) {
    switch (result) {
        case lzw::LzwResult::OK:
            return PPMC_OK;
        case lzw::LzwResult::BAD_CODE:
            return PPMC_DAMAGED_INPUT;
        case lzw::LzwResult::OVER_LIMIT:
            return PPMC_OVER_LIMIT;
        case lzw::LzwResult::OUT_OF_MEMORY:
            break;
    }
    return PPMC_OUT_OF_MEMORY;
}

}  // namespace

ppmc_status readContainerHeader(const uint8_t* container, size_t size, ContainerHeader& header) {
    header = {};
    if (size == 0 || (container[0] != KIND_IMAGE && container[0] != KIND_DATA)) return PPMC_NOT_A_CONTAINER;
    header.kind = container[0];
    header.payloadAt = 1;
    if (header.kind == KIND_DATA) return PPMC_OK;
    // No encoder writes a zero side (a zero-sized PPM is coded as data), so a
    // zero is damage; decoding it would report an empty image as success.
    const ppmc_status width = readSize(container, size, header.payloadAt, header.width);
    if (width != PPMC_OK) return width;
    if (header.width == 0) return PPMC_DAMAGED_INPUT;
    const ppmc_status height = readSize(container, size, header.payloadAt, header.height);
    if (height != PPMC_OK) return height;
    return header.height == 0 ? PPMC_DAMAGED_INPUT : PPMC_OK;
}

size_t writeImageHeader(uint8_t* out, uint32_t width, uint32_t height) {
    out[0] = KIND_IMAGE;
    size_t n = 1;
    n += writeVarint(out + n, width);
    return n + writeVarint(out + n, height);
}

ppmc_status imageBytesWithin(uint64_t width, uint64_t height, uint64_t maxPixels, uint64_t maxBytes,
                             size_t& bytes) {
    bytes = 0;
    uint64_t pixels;
    if (maxPixels != 0 && (__builtin_mul_overflow(width, height, &pixels) || pixels > maxPixels))
        return PPMC_OVER_LIMIT;
    uint64_t total;
    const bool counted = imageBytes(width, height, total);
    if (maxBytes != 0 && (!counted || total > maxBytes)) return PPMC_OVER_LIMIT;
    if (!counted || total > SIZE_MAX) return PPMC_IMAGE_TOO_LARGE;
    bytes = size_t(total);
    return PPMC_OK;
}

ppmc_status encodeDataContainer(const uint8_t* data, size_t size, uint8_t*& out, size_t& outSize) {
    out = nullptr;
    outSize = 0;
    platform::OutputBuffer buffer{};
    lzw::LzwResult result = lzw::reserveBytes(buffer, 1, SIZE_MAX);
    if (result == lzw::LzwResult::OK) {
        buffer.bytes[buffer.size++] = KIND_DATA;
        result = lzw::lzwEncode(data, size, buffer);
    }
    if (result != lzw::LzwResult::OK) {
        platform::releaseOutput(&buffer);
        return statusOf(result);
    }
    out = platform::takeOutput(&buffer, &outSize);
    return PPMC_OK;
}

ppmc_status decodeDataPayload(const uint8_t* payload, size_t size, uint64_t maxBytes, uint8_t*& out,
                              size_t& outSize) {
    platform::OutputBuffer buffer{};
    const lzw::LzwResult result =
        lzw::lzwDecode(payload, size, maxBytes == 0 ? UINT64_MAX : maxBytes, buffer);
    const ppmc_status status = statusOf(result);
    // The bytes before damage are kept, as cmdec keeps them in its output.
    if ((status != PPMC_OK && status != PPMC_DAMAGED_INPUT) || buffer.size == 0) {
        platform::releaseOutput(&buffer);
        out = nullptr;
        outSize = 0;
        return status;
    }
    out = platform::takeOutput(&buffer, &outSize);
    return status;
}

ppmc_status classifyInput(const uint8_t* file, size_t size, InputFile& input) {
    input = {};
    uint64_t width = 0;
    uint64_t height = 0;
    size_t pixelsAt = 0;
    if (!readPpmHeader(file, size, width, height, pixelsAt)) return PPMC_OK;
    size_t bytes;
    if (width > UINT32_MAX || height > UINT32_MAX || imageBytesWithin(width, height, 0, 0, bytes) != PPMC_OK)
        return PPMC_IMAGE_TOO_LARGE;
    if (size - pixelsAt < bytes) return PPMC_TRUNCATED_INPUT;
    input.isImage = true;
    input.width = uint32_t(width);
    input.height = uint32_t(height);
    input.pixels = file + pixelsAt;
    return PPMC_OK;
}

}  // namespace cm
