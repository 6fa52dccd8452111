// The pixel loop on the portable kernels: the path of targets without any
// vector path, and on every target the one a limit of PORTABLE
// (limitKernelPath) forces, so that tests and benchmarks compare the others
// with it.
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
