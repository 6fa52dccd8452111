// The pixel loop on the AVX-512 kernels, flattened like the AVX2 one
// (code_image_avx2.cpp).
#include "code_image_paths.h"
#include "kernels_avx512.h"
#include "pixel_loop.h"

namespace cm {

CM_AVX512_FLATTEN void encodeImageAvx512(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width,
                                         uint32_t height) {
    NoObserver none;
    encodePlanes<Avx512Mixer>(enc, image, width, height, none);
}

CM_AVX512_FLATTEN void decodeImageAvx512(arith::ArithDecoder& dec, uint8_t* image, uint32_t width,
                                         uint32_t height) {
    NoObserver none;
    decodePlanes<Avx512Mixer>(dec, image, width, height, none);
}

}  // namespace cm
