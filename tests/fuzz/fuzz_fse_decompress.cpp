// FSE_decompress on an arbitrary block. The first two bytes give the
// destination capacity (0..65535); the destination is a heap block of exactly
// that size, so any write past it is caught.
#include <cstring>

#include "fse.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t capacity = data[0] | size_t(data[1]) << 8;
    const size_t blockSize = size - 2;
    // Copied so that a read past the block is caught too.
    uint8_t* block = static_cast<uint8_t*>(malloc(blockSize == 0 ? 1 : blockSize));
    memcpy(block, data + 2, blockSize);
    uint8_t* dst = static_cast<uint8_t*>(malloc(capacity == 0 ? 1 : capacity));
    const size_t produced = FSE_decompress(capacity == 0 ? nullptr : dst, capacity, block, blockSize);
    if (FSE_isError(produced))
        FUZZ_CHECK(FSE_getErrorName(produced) != nullptr);
    else
        FUZZ_CHECK(produced <= capacity);
    free(dst);
    free(block);
    return 0;
}
