// fsecodec's compression of an arbitrary input, which starts with
// read_ppm_planes: the run must succeed, and decompressing its container must
// give back either the input itself (pass-through form) or a PPM whose header
// names the container's size and whose pixels are the input's pixel bytes.
// Odd-sized inputs run in astro mode.
#include <cstring>

#include "codec.h"
#include "fsecodec_exit.h"
#include "fuzz_support.h"

namespace {

// The pixels follow a header of at least "P6\n" and two digits and a byte.
bool pixelsFollowAHeader(const uint8_t* data, size_t size, const char* pixels, size_t count) {
    if (size < 3 || memcmp(data, "P6\n", 3) != 0) return false;
    for (size_t start = 3; start + count <= size; start++)
        if (memcmp(data + start, pixels, count) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fsecodec::CodecFlags flags{};
    flags.astro = (size & 1) != 0;
    CodecOutput container;
    FUZZ_CHECK(runCodec(true, data, size, &flags, &container));
    FUZZ_CHECK(container.size >= 5);
    const uint8_t* c = reinterpret_cast<uint8_t*>(container.bytes);
    const uint32_t width = c[0] | uint32_t(c[1]) << 8;
    const uint32_t height = c[2] | uint32_t(c[3]) << 8;

    fsecodec::CodecFlags decodeFlags{};
    CodecOutput restored;
    FUZZ_CHECK(runCodec(false, c, container.size, &decodeFlags, &restored));
    if (width == 0 || height == 0) {
        FUZZ_CHECK(container.size == size + 5);
        FUZZ_CHECK(restored.size == size && memcmp(restored.bytes, data, size) == 0);
    } else {
        FUZZ_CHECK(decodeFlags.astro == flags.astro);
        char header[32];
        const size_t headerSize = size_t(snprintf(header, sizeof header, "P6\n%u %u\n255\n", width, height));
        const size_t pixelBytes = 3 * size_t(width) * height;
        FUZZ_CHECK(restored.size == headerSize + pixelBytes);
        FUZZ_CHECK(memcmp(restored.bytes, header, headerSize) == 0);
        FUZZ_CHECK(pixelsFollowAHeader(data, size, restored.bytes + headerSize, pixelBytes));
    }
    free(container.bytes);
    free(restored.bytes);
    return 0;
}
