// fsecodec's decoding of an arbitrary container through the library. A call
// either fails with a damage status or gives content of the size the header
// announces; the file form is that content behind the PPM header, and an
// image coded and decoded again comes back unchanged. The structural check
// passes every container that decodes, and a fault it finds is one decoding
// fails on too: a truncation with the same status.
#include <cstring>

#include "fuzz_support.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

// Keeps each run small: planes of more pixels than this are refused before
// they are allocated.
constexpr uint64_t MAX_PIXELS = (uint64_t(1) << 20) / 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ppmc_info info;
    const ppmc_status infoStatus = ppmc_fse_info(data, size, &info);
    ppmc_content content;
    const ppmc_status status = ppmc_fse_decode(data, size, MAX_PIXELS, 0, 0, &content);
    const ppmc_status checked = ppmc_fse_check(data, size);
    FUZZ_CHECK(checked == PPMC_OK || checked == PPMC_TRUNCATED_INPUT || checked == PPMC_DAMAGED_INPUT);
    // Decoding meets the structure's faults in the same order, after the
    // limits and before any block past them.
    if (status == PPMC_TRUNCATED_INPUT) FUZZ_CHECK(checked == PPMC_TRUNCATED_INPUT);
    if (checked != PPMC_OK) FUZZ_CHECK(status != PPMC_OK);
    if (status != PPMC_OK) {
        FUZZ_CHECK(ppmc_status_is_damage(status) || status == PPMC_OVER_LIMIT);
        FUZZ_CHECK(content.data == nullptr && content.size == 0);
        return 0;
    }
    FUZZ_CHECK(infoStatus == PPMC_OK && info.kind == content.kind);
    uint8_t* file = nullptr;
    size_t fileSize = 0;
    FUZZ_CHECK(ppmc_fse_decode_file(data, size, MAX_PIXELS, 0, 0, &file, &fileSize) == PPMC_OK);
    if (content.kind == PPMC_KIND_BYTES) {
        FUZZ_CHECK(content.size == size - 5 && info.size == content.size);
        FUZZ_CHECK(fileSize == content.size && memcmp(file, data + 5, fileSize) == 0);
        ppmc_free(file);
        ppmc_free(content.data);
        return 0;
    }

    const uint32_t width = data[0] | uint32_t(data[1]) << 8;
    const uint32_t height = data[2] | uint32_t(data[3]) << 8;
    FUZZ_CHECK(content.width == width && content.height == height);
    FUZZ_CHECK(info.width == width && info.height == height);
    const size_t pixelBytes = 3 * size_t(width) * height;
    FUZZ_CHECK(content.size == pixelBytes);
    char header[32];
    const size_t headerSize = size_t(snprintf(header, sizeof header, "P6\n%u %u\n255\n", width, height));
    FUZZ_CHECK(fileSize == headerSize + pixelBytes);
    FUZZ_CHECK(memcmp(file, header, headerSize) == 0);
    FUZZ_CHECK(memcmp(file + headerSize, content.data, pixelBytes) == 0);

    const int astro = data[4] & 1;
    uint8_t* container = nullptr;
    size_t containerSize = 0;
    FUZZ_CHECK(ppmc_fse_encode_image(content.data, 0, width, height, astro, 0, &container, &containerSize) ==
               PPMC_OK);
    uint8_t* again = nullptr;
    size_t againSize = 0;
    FUZZ_CHECK(ppmc_fse_decode_file(container, containerSize, 0, 0, 0, &again, &againSize) == PPMC_OK);
    FUZZ_CHECK(againSize == fileSize && memcmp(again, file, fileSize) == 0);
    ppmc_free(again);
    ppmc_free(container);
    ppmc_free(file);
    ppmc_free(content.data);
    return 0;
}
