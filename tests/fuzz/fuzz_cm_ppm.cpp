// cmenc's recognition of a PPM header on arbitrary bytes, and its choice of
// kind for the whole input. An accepted header must start the input with
// "P6\n", name a nonzero size and end in "255\n"; the header cmdec writes for
// that size (low 32 bits) must be accepted again with the same size and
// length. An accepted header is an image when its sizes fit 32 bits and all
// its pixels follow, a refusal otherwise; anything else is data. The pixels
// are channel-swapped as the coder takes them, within a buffer of exactly the
// announced size.
#include <cstring>

#include "cm_container.h"
#include "fuzz_support.h"
#include "image_buffer.h"
#include "ppm_header.h"

using cm::classifyInput;
using cm::Code;
using cm::imageBytes;
using cm::InputFile;
using cm::isError;
using cm::readPpmHeader;
using cm::swapChannels;
using cm::writePpmHeader;

namespace {
constexpr uint64_t MAX_PIXEL_BYTES = uint64_t(1) << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t width = 0;
    uint64_t height = 0;
    size_t headerEnd = 0;
    const bool accepted = readPpmHeader(data, size, width, height, headerEnd);
    InputFile input;
    const Code status = classifyInput(data, size, input);
    if (!accepted) {
        FUZZ_CHECK(!isError(status) && !input.isImage);
        return 0;
    }
    FUZZ_CHECK(width != 0 && height != 0);
    FUZZ_CHECK(size >= 7 && memcmp(data, "P6\n", 3) == 0);
    FUZZ_CHECK(headerEnd >= 7 && headerEnd <= size && memcmp(data + headerEnd - 4, "255\n", 4) == 0);

    uint64_t bytes = 0;
    const bool fits = width <= UINT32_MAX && height <= UINT32_MAX && imageBytes(width, height, bytes);
    if (!fits) {
        FUZZ_CHECK(status == Code::IMAGE_TOO_LARGE);
        return 0;
    }
    if (size - headerEnd < bytes) {
        FUZZ_CHECK(status == Code::TRUNCATED_INPUT);
    } else {
        FUZZ_CHECK(!isError(status) && input.isImage && input.width == width && input.height == height);
        FUZZ_CHECK(input.pixels == data + headerEnd);
    }
    if (bytes <= MAX_PIXEL_BYTES) {
        uint8_t* image = static_cast<uint8_t*>(calloc(bytes, 1));
        const size_t got = size - headerEnd < bytes ? size - headerEnd : size_t(bytes);
        if (got != 0) memcpy(image, data + headerEnd, got);
        swapChannels(image, bytes);
        const uint8_t* pixels = data + headerEnd;
        for (size_t i = 0; i + 2 < got; i += 3)
            FUZZ_CHECK(image[i] == pixels[i] && image[i + 1] == pixels[i + 2] &&
                       image[i + 2] == pixels[i + 1]);
        free(image);
    }

    uint8_t written[cm::PPM_HEADER_MAX_BYTES];
    const size_t writtenSize = writePpmHeader(written, uint32_t(width), uint32_t(height));
    uint64_t width2 = 0;
    uint64_t height2 = 0;
    size_t end2 = 0;
    FUZZ_CHECK(readPpmHeader(written, writtenSize, width2, height2, end2) && width2 == width &&
               height2 == height);
    FUZZ_CHECK(end2 == writtenSize);
    return 0;
}
