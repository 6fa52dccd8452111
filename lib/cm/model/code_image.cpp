/*
 * Sets up the encode and decode loop states and passes each batch of rows to the pixel-loop build
 * that activeKernelPath selects; any other path falls back to the portable build. The encoder
 * state starts with the first G sample's context already computed and the spare context cleared,
 * because contexts[current] must hold the next sample's context. The decoder state holds only a
 * position. codeImage codes all three planes in one batch.
 */
#include "code_image.h"

#include "code_image_paths.h"
#include "kernel_select.h"

namespace cm {

void startEncodeLoop(EncodeLoop& loop, const uint8_t* image, uint32_t width, uint32_t height) {
    loop.image = image;
    loop.width = width;
    loop.height = height;
    loop.plane = 0;
    loop.row = 0;
    loop.current = 0;
    loop.contexts[1] = {};
    // Plane G, row 0, column 0 gives the context the first coded sample needs.
    computeContexts(loop.contexts[0], image, width, height, PLANE_ORDER[0], 0, 0);
}

void startDecodeLoop(DecodeLoop& loop, uint8_t* image, uint32_t width, uint32_t height) {
    loop.image = image;
    loop.width = width;
    loop.height = height;
    loop.plane = 0;
    loop.row = 0;
}

void codeRows(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows) {
    switch (activeKernelPath()) {
#ifdef __x86_64__
        case KernelPath::AVX512:
            return encodeRowsAvx512(enc, loop, rows);
        case KernelPath::AVX2:
            return encodeRowsAvx2(enc, loop, rows);
#endif
#ifdef PLATFORM_VEC128
        case KernelPath::VEC128:
            return encodeRowsVec128(enc, loop, rows);
#endif
        default:
            return encodeRowsPortable(enc, loop, rows);
    }
}

void codeRows(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows) {
    switch (activeKernelPath()) {
#ifdef __x86_64__
        case KernelPath::AVX512:
            return decodeRowsAvx512(dec, loop, rows);
        case KernelPath::AVX2:
            return decodeRowsAvx2(dec, loop, rows);
#endif
#ifdef PLATFORM_VEC128
        case KernelPath::VEC128:
            return decodeRowsVec128(dec, loop, rows);
#endif
        default:
            return decodeRowsPortable(dec, loop, rows);
    }
}

void codeImage(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height) {
    EncodeLoop loop;
    startEncodeLoop(loop, image, width, height);
    // 3 x height plane rows cover the whole image, and uint64_t keeps the product from wrapping.
    codeRows(enc, loop, uint64_t(PLANES) * height);
}

void codeImage(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height) {
    DecodeLoop loop;
    startDecodeLoop(loop, image, width, height);
    codeRows(dec, loop, uint64_t(PLANES) * height);
}

}  // namespace cm
