// The pixel loop on the AVX-512 kernels, flattened like the AVX2 one
// (code_image_avx2.cpp).
#ifdef __x86_64__
#include "code_image_paths.h"
#include "kernels_avx512.h"
#include "pixel_loop.h"

namespace cm {

CM_AVX512_FLATTEN void encodeRowsAvx512(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows) {
    NoObserver none;
    encodeRows<Avx512Mixer>(enc, loop, rows, none);
}

CM_AVX512_FLATTEN void decodeRowsAvx512(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows) {
    NoObserver none;
    decodeRows<Avx512Mixer>(dec, loop, rows, none);
}

}  // namespace cm

#endif
