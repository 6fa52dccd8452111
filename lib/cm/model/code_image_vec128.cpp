// The pixel loop on the 128-bit kernels. Their instructions belong to the
// baseline of every target that has them, so the loop is plain code.
#include "code_image_paths.h"
#include "kernels_vec128.h"
#include "pixel_loop.h"

#ifdef PLATFORM_VEC128

namespace cm {

void encodeRowsVec128(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows) {
    NoObserver none;
    encodeRows<Vec128Mixer>(enc, loop, rows, none);
}

void decodeRowsVec128(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows) {
    NoObserver none;
    decodeRows<Vec128Mixer>(dec, loop, rows, none);
}

}  // namespace cm

#endif
