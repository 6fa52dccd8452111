// cmdec's whole path through the library on an arbitrary container: kind
// byte, sizes, arithmetic-coded samples through the image model, or an LZW
// payload. The decoder's own limit refuses images of more than MAX_PIXELS
// pixels, so that each run stays short (an image decodes to its announced
// size whatever the payload holds). Small images are decoded a second time
// in uneven steps, which must give the same pixels.
#include <cstring>

#include "fuzz_support.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

constexpr uint64_t MAX_PIXELS = 4096;
constexpr uint64_t MAX_STEPPED_PIXELS = 64;

bool isDamage(ppmc_status status) {
    return status == PPMC_NOT_A_CONTAINER || status == PPMC_TRUNCATED_INPUT || status == PPMC_DAMAGED_INPUT;
}

void checkStepwise(const uint8_t* data, size_t size, const ppmc_content& whole) {
    ppmc_cm_decoder* decoder = nullptr;
    ppmc_info info;
    FUZZ_CHECK(ppmc_cm_decoder_start(data, size, MAX_PIXELS, 0, &decoder, &info) == PPMC_OK);
    FUZZ_CHECK(info.kind == PPMC_KIND_IMAGE && info.width == whole.width && info.height == whole.height);
    uint64_t done = 0;
    uint64_t total = 0;
    for (uint32_t step = 1; done < total || step == 1; step++) {
        FUZZ_CHECK(ppmc_cm_decoder_code_rows(decoder, step % 4, &done, &total) == PPMC_OK);
        FUZZ_CHECK(total == uint64_t(3) * info.height && done <= total);
    }
    ppmc_content stepped;
    FUZZ_CHECK(ppmc_cm_decoder_finish(decoder, &stepped) == PPMC_OK);
    FUZZ_CHECK(stepped.size == whole.size &&
               (whole.size == 0 || memcmp(stepped.data, whole.data, whole.size) == 0));
    ppmc_free(stepped.data);
    ppmc_cm_decoder_free(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t NO_BYTES[1] = {0};
    if (data == nullptr) data = NO_BYTES;
    ppmc_info info;
    const ppmc_status header = ppmc_cm_info(data, size, &info);
    ppmc_content content;
    const ppmc_status status = ppmc_cm_decode(data, size, MAX_PIXELS, 0, &content);

    // A kind byte other than "E", "e" or "B" (banded: fuzz_cm_banded) is not
    // a container at all.
    const bool known = size > 0 && (data[0] == 'E' || data[0] == 'e' || data[0] == 'B');
    FUZZ_CHECK(known || status == PPMC_NOT_A_CONTAINER);
    FUZZ_CHECK(header == PPMC_OK || header == status);
    FUZZ_CHECK(status == PPMC_OK || status == PPMC_OVER_LIMIT || isDamage(status));
    if (status == PPMC_OK) {
        FUZZ_CHECK(content.kind == info.kind);
        if (content.kind == PPMC_KIND_IMAGE) {
            // No encoder writes a zero side, so no decoded image has one.
            FUZZ_CHECK(content.width != 0 && content.height != 0);
            FUZZ_CHECK(content.width == info.width && content.height == info.height);
            FUZZ_CHECK(content.size == uint64_t(3) * content.width * content.height);
            if (content.size != 0 && content.size <= 3 * MAX_STEPPED_PIXELS)
                checkStepwise(data, size, content);
        }
    } else if (status == PPMC_OVER_LIMIT) {
        FUZZ_CHECK(info.kind == PPMC_KIND_IMAGE && uint64_t(info.width) * info.height > MAX_PIXELS);
    }
    // Only damage to a data payload leaves content: the bytes before it.
    if (status != PPMC_OK && !(status == PPMC_DAMAGED_INPUT && content.kind == PPMC_KIND_BYTES))
        FUZZ_CHECK(content.data == nullptr && content.size == 0);
    ppmc_free(content.data);
    return 0;
}
