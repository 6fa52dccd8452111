// cmdec's whole path on an arbitrary container: kind byte, sizes, arithmetic-
// coded samples through the image model, or an LZW payload. Images announcing
// more than MAX_PIXELS pixels are skipped so that each run stays short (the
// decoder runs out the announced size whatever the payload holds).
#include <unistd.h>

#include "container.h"
#include "fuzz_support.h"
#include "model.h"
#include "varint.h"

using cm::decodeContainer;
using cm::Model;
using cm::readVarint;
using cm::releaseModel;

namespace {

constexpr uint64_t MAX_PIXELS = 4096;

bool announcesLargeImage(const uint8_t* data, size_t size) {
    FILE* in = openBytes(data, size);
    uint32_t width = 0;
    uint32_t height = 0;
    const bool large = getc(in) == 'E' && readVarint(in, width) && readVarint(in, height) &&
                       uint64_t(width) * height > MAX_PIXELS;
    fclose(in);
    return large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (announcesLargeImage(data, size)) return 0;
    const char* outPath = scratchPath("fuzz_cmdec");
    unlink(outPath);
    static Model model;
    const int status = decodeContainer(openBytes(data, size), outPath, model);
    FUZZ_CHECK(status == 0 || status == 1);
    if (model.contextBlock != nullptr) releaseModel(model);

    // A kind byte other than "E" or "e", or sizes the container cannot hold,
    // must leave no output behind.
    const bool known = size > 0 && (data[0] == 'E' || data[0] == 'e');
    if (!known) FUZZ_CHECK(access(outPath, F_OK) != 0 && status == 1);
    unlink(outPath);
    return 0;
}
