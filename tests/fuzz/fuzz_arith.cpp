// The binary arithmetic coder with arbitrary probabilities, 0..4095 included.
// The input is read as (probability, bit) pairs of two bytes each: the bits
// are coded and decoded again, and the input itself is decoded as a stream
// with the same probabilities, where the interval must keep its invariants.
#include <cstring>

#include "arith.h"
#include "fuzz_support.h"

using arith::ArithDecoder;
using arith::ArithEncoder;

namespace {

uint32_t probabilityAt(const uint8_t* data, size_t i) {
    return (data[2 * i] | uint32_t(data[2 * i + 1]) << 8) & 0xFFF;
}

int bitAt(const uint8_t* data, size_t i) { return data[2 * i + 1] >> 7; }

void checkInterval(const ArithDecoder& dec) {
    FUZZ_CHECK(dec.x1 <= dec.x && dec.x <= dec.x2);
    FUZZ_CHECK(((dec.x1 ^ dec.x2) & 0xFF000000u) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t bits = size / 2;
    ArithEncoder enc;
    FUZZ_CHECK(!ppmc::isError(startEncoder(enc, nullptr, nullptr, 0)));
    for (size_t i = 0; i < bits; i++) encodeBit(enc, bitAt(data, i), probabilityAt(data, i));
    FUZZ_CHECK(!ppmc::isError(flushEncoder(enc)));
    size_t codedSize = 0;
    uint8_t* coded = takeEncoderOutput(enc, codedSize);

    ArithDecoder dec;
    startDecoder(dec, coded, codedSize, nullptr);
    for (size_t i = 0; i < bits; i++) {
        FUZZ_CHECK(decodeBit(dec, probabilityAt(data, i)) == bitAt(data, i));
        checkInterval(dec);
    }
    free(coded);

    startDecoder(dec, data, size, nullptr);
    for (size_t i = 0; i < bits; i++) {
        const int bit = decodeBit(dec, probabilityAt(data, i));
        FUZZ_CHECK(bit == 0 || bit == 1);
        checkInterval(dec);
    }
    return 0;
}
