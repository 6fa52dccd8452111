#include "code_image.h"

#include "code_image_paths.h"
#include "kernel_select.h"

namespace cm {

void codeImage(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height) {
    if (activeKernelPath() == KernelPath::AVX2)
        encodeImageAvx2(enc, image, width, height);
    else
        encodeImagePortable(enc, image, width, height);
}

void codeImage(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height) {
    if (activeKernelPath() == KernelPath::AVX2)
        decodeImageAvx2(dec, image, width, height);
    else
        decodeImagePortable(dec, image, width, height);
}

}  // namespace cm
