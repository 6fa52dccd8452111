#include "arith.h"

namespace arith {

ppmc::Code startEncoder(ArithEncoder& enc, void* driver, const uint8_t* lead, size_t leadSize) {
    enc.driver = driver;
    enc.x1 = 0;
    enc.x2 = 0xFFFFFFFFu;
    enc.failure = ppmc::Code::OK;
    enc.out = platform::OutputBuffer{};
    if (!platform::reserveOutput(&enc.out,
                                 leadSize < ARITH_FIRST_CAPACITY / 2 ? ARITH_FIRST_CAPACITY : 2 * leadSize))
        return ppmc::Code::OUT_OF_MEMORY;
    platform::appendBytes(&enc.out, lead, leadSize);
    return ppmc::Code::OK;
}

void growEncoder(ArithEncoder& enc) {
    if (!ppmc::isError(enc.failure) && platform::reserveOutput(&enc.out, 1)) return;
    // The stream is lost; the bytes still to come overwrite the old buffer.
    enc.failure = ppmc::Code::OUT_OF_MEMORY;
    enc.out.size = 0;
}

ppmc::Code flushEncoder(ArithEncoder& enc) {
    // There is room: out.size stays below out.capacity between bytes.
    enc.out.bytes[enc.out.size++] = uint8_t(enc.x1 >> 24);
    return enc.failure;
}

uint8_t* takeEncoderOutput(ArithEncoder& enc, size_t& size) { return platform::takeOutput(&enc.out, &size); }

void releaseEncoder(ArithEncoder& enc) { platform::releaseOutput(&enc.out); }

void startDecoder(ArithDecoder& dec, const uint8_t* stream, size_t size, void* driver) {
    dec.driver = driver;
    dec.x1 = 0;
    dec.x2 = 0xFFFFFFFFu;
    dec.x = 0;
    dec.next = stream;
    dec.limit = size != 0 ? stream + size : stream;  // no offset on a null span
    for (int i = 0; i < 4; i++) dec.x = (dec.x << 8) | nextByte(dec);
}

}  // namespace arith
