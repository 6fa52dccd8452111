// The pixel loop on the portable kernels, for targets without any vector path.
#include "code_image_paths.h"
#include "kernels_portable.h"
#include "pixel_loop.h"

namespace cm {

void encodeRowsPortable(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows) {
    NoObserver none;
    encodeRows<PortableMixer>(enc, loop, rows, none);
}

void decodeRowsPortable(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows) {
    NoObserver none;
    decodeRows<PortableMixer>(dec, loop, rows, none);
}

}  // namespace cm
