#include "arith.h"

#include <cstdlib>
#include <cstring>

namespace arith {

bool startEncoder(ArithEncoder& enc, cm::Model* model, const uint8_t* lead, size_t leadSize) {
    enc.model = model;
    enc.x1 = 0;
    enc.x2 = 0xFFFFFFFFu;
    enc.outOfMemory = false;
    enc.capacity = leadSize < ARITH_FIRST_CAPACITY / 2 ? ARITH_FIRST_CAPACITY : 2 * leadSize;
    enc.out = static_cast<uint8_t*>(malloc(enc.capacity));
    enc.fill = 0;
    if (enc.out == nullptr) {
        enc.capacity = 0;
        return false;
    }
    if (leadSize != 0) memcpy(enc.out, lead, leadSize);
    enc.fill = leadSize;
    return true;
}

void growEncoder(ArithEncoder& enc) {
    if (!enc.outOfMemory && enc.capacity <= SIZE_MAX / 2) {
        uint8_t* grown = static_cast<uint8_t*>(realloc(enc.out, 2 * enc.capacity));
        if (grown != nullptr) {
            enc.out = grown;
            enc.capacity *= 2;
            return;
        }
    }
    // The stream is lost; the bytes still to come overwrite the old buffer.
    enc.outOfMemory = true;
    enc.fill = 0;
}

bool flushEncoder(ArithEncoder& enc) {
    // There is room: fill stays below capacity between bytes.
    enc.out[enc.fill++] = uint8_t(enc.x1 >> 24);
    return !enc.outOfMemory;
}

uint8_t* takeEncoderOutput(ArithEncoder& enc, size_t& size) {
    uint8_t* out = enc.out;
    size = enc.fill;
    enc.out = nullptr;
    enc.fill = 0;
    enc.capacity = 0;
    return out;
}

void releaseEncoder(ArithEncoder& enc) {
    free(enc.out);
    enc.out = nullptr;
    enc.fill = 0;
    enc.capacity = 0;
}

void startDecoder(ArithDecoder& dec, const uint8_t* stream, size_t size, cm::Model* model) {
    dec.model = model;
    dec.x1 = 0;
    dec.x2 = 0xFFFFFFFFu;
    dec.x = 0;
    dec.next = stream;
    dec.limit = size != 0 ? stream + size : stream;  // no offset on a null span
    for (int i = 0; i < 4; i++) dec.x = (dec.x << 8) | nextByte(dec);
}

}  // namespace arith
