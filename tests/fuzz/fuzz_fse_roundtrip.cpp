// FSE_compress then FSE_decompress on an arbitrary piece of up to 60000
// bytes: the result must be exactly the piece. The piece is also compressed
// into a destination one byte too small for its block, which must fail or
// decline without writing past it.
#include <cstring>

#include "fse.h"
#include "fuzz_support.h"

namespace {
constexpr size_t MAX_PIECE = 60000;
constexpr size_t FULL_CAPACITY = 2 * MAX_PIECE;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > MAX_PIECE) return 0;
    static uint8_t block[FULL_CAPACITY];
    const size_t coded = FSE_compress(block, sizeof block, data, size);
    FUZZ_CHECK(!FSE_isError(coded));
    if (coded == 1) {
        for (size_t i = 1; i < size; i++) FUZZ_CHECK(data[i] == data[0]);
        return 0;
    }
    if (coded == 0) return 0;  // stored raw by the caller
    FUZZ_CHECK(coded < size);

    uint8_t* restored = static_cast<uint8_t*>(malloc(size));
    FUZZ_CHECK(FSE_decompress(restored, size, block, coded) == size);
    FUZZ_CHECK(memcmp(restored, data, size) == 0);
    free(restored);

    uint8_t* tight = static_cast<uint8_t*>(malloc(coded - 1));
    const size_t shortResult = FSE_compress(tight, coded - 1, data, size);
    FUZZ_CHECK(FSE_isError(shortResult) || shortResult == 0);
    free(tight);
    return 0;
}
