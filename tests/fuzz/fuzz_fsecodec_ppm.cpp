// fsecodec's coding of an arbitrary file through the library, which starts
// with read_ppm_planes: the call must succeed, and decoding its container
// must give back either the input itself (pass-through form) or a PPM whose
// header names the container's size and whose pixels are the input's pixel
// bytes; coding those pixels as an image gives the same container. Odd-sized
// inputs run in astro mode. ppmc_ppm_info reads the same header: it finds
// every image coded, at the pixels coded, and nothing in a file passed
// through but an image too large for the container.
#include <cstring>

#include "fuzz_support.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

// The pixels follow a header of at least "P6\n" and two digits and a byte.
bool pixelsFollowAHeader(const uint8_t* data, size_t size, const uint8_t* pixels, size_t count) {
    if (size < 3 || memcmp(data, "P6\n", 3) != 0) return false;
    for (size_t start = 3; start + count <= size; start++)
        if (memcmp(data + start, pixels, count) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int astro = int(size & 1);
    uint8_t* c = nullptr;
    size_t containerSize = 0;
    FUZZ_CHECK(ppmc_fse_encode_file(data, size, astro, 0, &c, &containerSize) == PPMC_OK);
    FUZZ_CHECK(containerSize >= 5);
    const uint32_t width = c[0] | uint32_t(c[1]) << 8;
    const uint32_t height = c[2] | uint32_t(c[3]) << 8;

    ppmc_ppm_header header;
    const ppmc_status read = ppmc_ppm_info(data, size, &header);

    ppmc_content restored;
    FUZZ_CHECK(ppmc_fse_decode(c, containerSize, 0, 0, 0, &restored) == PPMC_OK);
    if (width == 0 || height == 0) {
        FUZZ_CHECK(read != PPMC_OK || header.width > 65535 || header.height > 65535 ||
                   uint64_t(header.width) * header.height >= uint64_t(1) << 31);
        FUZZ_CHECK(restored.kind == PPMC_KIND_BYTES);
        FUZZ_CHECK(containerSize == size + 5);
        FUZZ_CHECK(restored.size == size && memcmp(restored.data, data, size) == 0);
    } else {
        FUZZ_CHECK(restored.kind == PPMC_KIND_IMAGE);
        FUZZ_CHECK((c[4] & 1) == astro);
        FUZZ_CHECK(restored.width == width && restored.height == height);
        FUZZ_CHECK(restored.size == 3 * size_t(width) * height);
        FUZZ_CHECK(pixelsFollowAHeader(data, size, restored.data, restored.size));
        FUZZ_CHECK(read == PPMC_OK && header.width == width && header.height == height);
        FUZZ_CHECK(memcmp(data + header.pixel_offset, restored.data, restored.size) == 0);
        uint8_t* again = nullptr;
        size_t againSize = 0;
        FUZZ_CHECK(ppmc_fse_encode_image(restored.data, 0, width, height, astro, 0, &again, &againSize) ==
                   PPMC_OK);
        FUZZ_CHECK(againSize == containerSize && memcmp(again, c, containerSize) == 0);
        ppmc_free(again);
    }
    ppmc_free(c);
    ppmc_free(restored.data);
    return 0;
}
