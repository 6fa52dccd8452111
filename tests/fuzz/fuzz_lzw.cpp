// The LZW decoder on arbitrary bytes (it must end with a result and stay in
// its tables; an output limit just below what it restores stops it with a
// prefix of the same bytes), and the encoder and decoder in turn on the same
// bytes taken as data (the decoder must give them back exactly).
#include <cstring>
#include <initializer_list>

#include "fuzz_support.h"
#include "lzw.h"

using lzw::Code;
using lzw::lzwDecode;
using lzw::lzwEncode;
using platform::OutputBuffer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OutputBuffer decoded{};
    const Code result = lzwDecode(data, size, UINT64_MAX, decoded);
    FUZZ_CHECK(result == Code::OK || result == Code::DAMAGED_INPUT);
    for (const uint64_t limit : {uint64_t(decoded.size), uint64_t(decoded.size) - 1}) {
        if (decoded.size == 0 && limit != 0) continue;
        OutputBuffer limited{};
        const Code limitedResult = lzwDecode(data, size, limit, limited);
        FUZZ_CHECK(limitedResult == (limit == decoded.size ? result : Code::OVER_LIMIT));
        FUZZ_CHECK(limited.size <= limit);
        FUZZ_CHECK(limited.size == 0 || memcmp(limited.bytes, decoded.bytes, limited.size) == 0);
        free(limited.bytes);
    }
    free(decoded.bytes);

    OutputBuffer coded{};
    FUZZ_CHECK(lzwEncode(data, size, coded) == Code::OK);
    decoded = {};
    FUZZ_CHECK(lzwDecode(coded.bytes, coded.size, UINT64_MAX, decoded) == Code::OK);
    FUZZ_CHECK(decoded.size == size && (size == 0 || memcmp(decoded.bytes, data, size) == 0));
    free(coded.bytes);
    free(decoded.bytes);
    return 0;
}
