// fsecodec's decompression of an arbitrary container. A run either ends
// through report_and_exit or writes a whole PPM of the announced size; such a
// PPM, compressed and decompressed again, must come back unchanged.
#include <cstring>

#include "codec.h"
#include "fsecodec_exit.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fsecodec::CodecFlags flags{};
    CodecOutput first;
    const bool decoded = runCodec(false, data, size, &flags, &first);
    const uint32_t width = size >= 4 ? data[0] | uint32_t(data[1]) << 8 : 0;
    const uint32_t height = size >= 4 ? data[2] | uint32_t(data[3]) << 8 : 0;
    if (!decoded || width == 0 || height == 0) {
        free(first.bytes);
        return 0;
    }

    char header[32];
    const size_t headerSize = size_t(snprintf(header, sizeof header, "P6\n%u %u\n255\n", width, height));
    FUZZ_CHECK(first.size == headerSize + 3 * size_t(width) * height);
    FUZZ_CHECK(memcmp(first.bytes, header, headerSize) == 0);

    fsecodec::CodecFlags again = flags;
    CodecOutput container;
    FUZZ_CHECK(runCodec(true, reinterpret_cast<uint8_t*>(first.bytes), first.size, &again, &container));
    CodecOutput second;
    FUZZ_CHECK(runCodec(false, reinterpret_cast<uint8_t*>(container.bytes), container.size, &again, &second));
    FUZZ_CHECK(second.size == first.size && memcmp(second.bytes, first.bytes, first.size) == 0);
    free(first.bytes);
    free(container.bytes);
    free(second.bytes);
    return 0;
}
