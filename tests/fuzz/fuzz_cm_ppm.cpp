// cmenc's recognition and reading of a PPM header on arbitrary bytes. An
// accepted header must start the input with "P6\n", name a nonzero size and
// end in "255\n"; the header cmdec writes for that size (low 32 bits) must be
// accepted again with the same size and length. Then the pixels are read and
// channel-swapped as cmenc does, within a buffer of exactly the announced size.
#include <cstring>

#include "fuzz_support.h"
#include "image_buffer.h"
#include "ppm_header.h"

using cm::imageBytes;
using cm::readPpmHeader;
using cm::swapChannels;
using cm::writePpmHeader;

namespace {
constexpr uint64_t MAX_PIXEL_BYTES = uint64_t(1) << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* in = openBytes(data, size);
    uint64_t width = 0;
    uint64_t height = 0;
    const bool accepted = readPpmHeader(in, width, height);
    const long headerEnd = ftell(in);
    if (accepted) {
        FUZZ_CHECK(width != 0 && height != 0);
        FUZZ_CHECK(size >= 7 && memcmp(data, "P6\n", 3) == 0);
        FUZZ_CHECK(headerEnd >= 7 && memcmp(data + headerEnd - 4, "255\n", 4) == 0);

        uint64_t bytes;
        if (width <= UINT32_MAX && height <= UINT32_MAX && imageBytes(width, height, bytes) &&
            bytes <= MAX_PIXEL_BYTES) {
            uint8_t* image = static_cast<uint8_t*>(calloc(bytes, 1));
            const size_t got = fread(image, 1, bytes, in);
            FUZZ_CHECK(got == bytes || got == size - size_t(headerEnd));
            swapChannels(image, bytes);
            const uint8_t* pixels = data + headerEnd;
            for (size_t i = 0; i + 2 < got; i += 3)
                FUZZ_CHECK(image[i] == pixels[i] && image[i + 1] == pixels[i + 2] &&
                           image[i + 2] == pixels[i + 1]);
            free(image);
        }
    }
    fclose(in);

    if (!accepted || width > UINT32_MAX || height > UINT32_MAX) return 0;
    char* written = nullptr;
    size_t writtenSize = 0;
    FILE* out = open_memstream(&written, &writtenSize);
    FUZZ_CHECK(writePpmHeader(out, uint32_t(width), uint32_t(height)));
    fclose(out);
    in = openBytes(reinterpret_cast<uint8_t*>(written), writtenSize);
    uint64_t width2 = 0;
    uint64_t height2 = 0;
    FUZZ_CHECK(readPpmHeader(in, width2, height2) && width2 == width && height2 == height);
    FUZZ_CHECK(ftell(in) == long(writtenSize));
    fclose(in);
    free(written);
    return 0;
}
