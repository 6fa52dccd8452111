// The pixel loop on the AVX2 kernels. Each entry point is flattened: the
// shared loop, coder steps and mixer are inlined into it and compiled for
// AVX2 there, while any out-of-line copy of a shared helper stays portable.
#ifdef __x86_64__
#include "code_image_paths.h"
#include "kernels_avx2.h"
#include "pixel_loop.h"

namespace cm {

CM_AVX2_FLATTEN void encodeRowsAvx2(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows) {
    NoObserver none;
    encodeRows<Avx2Mixer>(enc, loop, rows, none);
}

CM_AVX2_FLATTEN void decodeRowsAvx2(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows) {
    NoObserver none;
    decodeRows<Avx2Mixer>(dec, loop, rows, none);
}

}  // namespace cm

#endif
