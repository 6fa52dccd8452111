/*
 * Sends image coding to one of the three pixel-loop builds, chosen by activeKernelPath() at each
 * call. The encoder and decoder overloads make the same choice, and any path other than AVX512 or
 * AVX2 uses the portable build.
 */
#include "code_image.h"

#include "code_image_paths.h"
#include "kernel_select.h"

namespace cm {

void codeImage(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height) {
    switch (activeKernelPath()) {
        case KernelPath::AVX512:
            return encodeImageAvx512(enc, image, width, height);
        case KernelPath::AVX2:
            return encodeImageAvx2(enc, image, width, height);
        default:
            return encodeImagePortable(enc, image, width, height);
    }
}

// Same selection as the encoder, so both directions run the same kernel path for a given active
// path.
void codeImage(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height) {
    switch (activeKernelPath()) {
        case KernelPath::AVX512:
            return decodeImageAvx512(dec, image, width, height);
        case KernelPath::AVX2:
            return decodeImageAvx2(dec, image, width, height);
        default:
            return decodeImagePortable(dec, image, width, height);
    }
}

}  // namespace cm
