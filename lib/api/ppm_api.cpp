// The PPM header of a file, for front ends that show or compare an image
// before or after coding it. It is fsecodec's reading (see the header's
// comment on ppmc_ppm_info for why), so that the rule lives in one place.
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
