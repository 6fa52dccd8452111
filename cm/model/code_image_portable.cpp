// The pixel loop on the portable kernels, for processors without AVX2.
#include "code_image_paths.h"
#include "kernels_portable.h"
#include "pixel_loop.h"

namespace cm {

void encodeImagePortable(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height) {
    NoObserver none;
    encodePlanes<PortableMixer>(enc, image, width, height, none);
}

void decodeImagePortable(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height) {
    NoObserver none;
    decodePlanes<PortableMixer>(dec, image, width, height, none);
}

}  // namespace cm
