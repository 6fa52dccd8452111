/*
 * Starts and finishes the coder records that encodeBit and decodeBit work on: the encoder begins
 * on the full interval and writes its block to the file, and the decoder primes x with four stream
 * bytes.
 */
#include "arith.h"

#include <cstring>

namespace arith {

void startEncoder(ArithEncoder& enc, FILE* out, cm::Model* model) {
    enc.out = out;
    enc.model = model;
    enc.x1 = 0;
    enc.x2 = 0xFFFFFFFFu;
    enc.fill = 0;
    enc.writeFailed = false;
}

void writeEncoderBlock(ArithEncoder& enc) {
    if (fwrite(enc.buffer, 1, enc.fill, enc.out) != enc.fill) enc.writeFailed = true;
    enc.fill = 0;
}

bool flushEncoder(ArithEncoder& enc) {
    // One byte suffices because x1 and x2 always differ in their top byte, so x1's top byte
    // followed by the decoder's 0xFF padding lies inside the final interval.
    enc.buffer[enc.fill++] = uint8_t(enc.x1 >> 24);
    writeEncoderBlock(enc);
    return !enc.writeFailed;
}

void startDecoder(ArithDecoder& dec, FILE* in, cm::Model* model) {
    dec.in = in;
    dec.model = model;
    dec.x1 = 0;
    dec.x2 = 0xFFFFFFFFu;
    dec.x = 0;
    dec.pos = ARITH_BLOCK_BYTES;
    for (int i = 0; i < 4; i++) dec.x = (dec.x << 8) | nextByte(dec);
}

// Past the end of the input every byte reads as 0xFF.
void refillDecoder(ArithDecoder& dec) {
    const size_t got = fread(dec.buffer, 1, ARITH_BLOCK_BYTES, dec.in);
    if (got < ARITH_BLOCK_BYTES) memset(dec.buffer + got, 0xFF, ARITH_BLOCK_BYTES - got);
    dec.pos = 0;
}

}  // namespace arith
