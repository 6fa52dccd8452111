// The LZW decoder on arbitrary bytes (it must end with 0 or 1 and stay in its
// tables), and the encoder and decoder in turn on the same bytes taken as
// data (the decoder must give them back exactly).
#include <cstring>

#include "fuzz_support.h"
#include "lzw.h"

using lzw::lzwDecode;
using lzw::lzwEncode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* decoded = nullptr;
    size_t decodedSize = 0;
    int status = lzwDecode(openBytes(data, size), open_memstream(&decoded, &decodedSize));
    FUZZ_CHECK(status == 0 || status == 1);
    free(decoded);

    char* coded = nullptr;
    size_t codedSize = 0;
    FUZZ_CHECK(lzwEncode(openBytes(data, size), open_memstream(&coded, &codedSize)));
    decoded = nullptr;
    decodedSize = 0;
    status = lzwDecode(openBytes(reinterpret_cast<uint8_t*>(coded), codedSize),
                       open_memstream(&decoded, &decodedSize));
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(decodedSize == size && (size == 0 || memcmp(decoded, data, size) == 0));
    free(coded);
    free(decoded);
    return 0;
}
