// The pixel loop on the AVX2 kernels. Each entry point is flattened: the
// shared loop, coder steps and mixer are inlined into it and compiled for
// AVX2 there, while any out-of-line copy of a shared helper stays portable.
#include "code_image_paths.h"
#include "kernels_avx2.h"
#include "pixel_loop.h"

namespace cm {

CM_AVX2_FLATTEN void encodeImageAvx2(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width,
                                     uint32_t height) {
    NoObserver none;
    encodePlanes<Avx2Mixer>(enc, image, width, height, none);
}

CM_AVX2_FLATTEN void decodeImageAvx2(arith::ArithDecoder& dec, uint8_t* image, uint32_t width,
                                     uint32_t height) {
    NoObserver none;
    decodePlanes<Avx2Mixer>(dec, image, width, height, none);
}

}  // namespace cm
