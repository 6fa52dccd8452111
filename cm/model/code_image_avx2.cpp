// The pixel loop on the AVX2 kernels. Compiled with -mavx2: everything it
// instantiates lives in unnamed namespaces, so no AVX2 code can be shared
// with, or picked by the linker for, the portable path.
#include "code_image_paths.h"
#include "kernels_avx2.h"
#include "pixel_loop.h"

void encodeImageAvx2(ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height) {
    NoObserver none;
    encodePlanes<Avx2Mixer>(enc, image, width, height, none);
}

void decodeImageAvx2(ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height) {
    NoObserver none;
    decodePlanes<Avx2Mixer>(dec, image, width, height, none);
}
