// The PPM header of a file, for front ends that show or compare an image
// before or after coding it. It is fsecodec's reading (see the header's
// comment on ppmc_ppm_info for why), so that the rule lives in one place;
// the header written is the one both decoders write.
#include <cstring>

#include "ppm_header.h"
#include "ppm_scan.h"
#include "ppmcodecs/ppmcodecs.h"
#include "status.h"

extern "C" ppmc_status ppmc_ppm_info(const uint8_t* file, size_t size, ppmc_ppm_header* header) {
    if (header == nullptr) return PPMC_INVALID_ARGUMENT;
    *header = ppmc_ppm_header{};
    if (file == nullptr && size != 0) return PPMC_INVALID_ARGUMENT;
    fsecodec::PpmHeader read;
    const ppmc::Code code = fsecodec::scanPpmHeader(file, size, &read);
    if (!ppmc::isError(code)) *header = ppmc_ppm_header{read.width, read.height, read.pixelsAt};
    return lib::statusOf(code);
}

extern "C" ppmc_status ppmc_ppm_write_header(uint32_t width, uint32_t height, uint8_t* out, size_t capacity,
                                             size_t* size) {
    if (size != nullptr) *size = 0;
    if (size == nullptr || width == 0 || height == 0 || (out == nullptr && capacity != 0))
        return PPMC_INVALID_ARGUMENT;
    uint8_t header[cm::PPM_HEADER_MAX_BYTES];
    const size_t bytes = cm::writePpmHeader(header, width, height);
    if (bytes > capacity) return PPMC_INVALID_ARGUMENT;
    memcpy(out, header, bytes);
    *size = bytes;
    return PPMC_OK;
}
