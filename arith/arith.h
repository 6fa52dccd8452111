// Carry-less binary arithmetic coder on a 32-bit interval with 12-bit
// probabilities. The encoder shifts out finished top bytes into a 64 KiB block;
// the decoder reads the stream in 64 KiB blocks and sees 0xFF past its end,
// which is what lets the encoder finish with a single byte.
#pragma once

#include <cstdint>
#include <cstdio>

// The image model that drives the coder bit by bit. The coder never looks at
// it: its records only carry it, so that the model's per-bit step can reach
// both through the coder alone.
namespace cm {
struct Model;
}  // namespace cm

namespace arith {

constexpr uint32_t ARITH_BLOCK_BYTES = 65536;

struct ArithEncoder {
    FILE* out;
    cm::Model* model;
    uint32_t x1;       // low end of the interval, inclusive
    uint32_t x2;       // high end of the interval, inclusive
    uint64_t fill;     // bytes waiting in buffer
    bool writeFailed;  // a block write came up short
    alignas(64) uint8_t buffer[ARITH_BLOCK_BYTES];
};

struct ArithDecoder {
    FILE* in;
    cm::Model* model;
    uint32_t x1;
    uint32_t x2;
    uint32_t x;    // the next 32 bits of the coded stream
    uint64_t pos;  // next unread byte of buffer; ARITH_BLOCK_BYTES when used up
    alignas(64) uint8_t buffer[ARITH_BLOCK_BYTES];
};

void startEncoder(ArithEncoder& enc, FILE* out, cm::Model* model);
// Writes the last byte and the partial block. Returns false when any block
// write of the whole stream failed.
bool flushEncoder(ArithEncoder& enc);
void writeEncoderBlock(ArithEncoder& enc);

void startDecoder(ArithDecoder& dec, FILE* in, cm::Model* model);
void refillDecoder(ArithDecoder& dec);

// x1 + floor((x2 - x1) * p / 4096) without a 64-bit product: the range is split
// into its high 20 and low 12 bits so both products fit in 32 bits.
inline uint32_t splitPoint(uint32_t x1, uint32_t x2, uint32_t p) {
    const uint32_t r = x2 - x1;
    return x1 + (r >> 12) * p + (((r & 0xFFF) * p) >> 12);
}

// p is P(bit = 1) in units of 1/4096, 0..4095.
inline void encodeBit(ArithEncoder& enc, int bit, uint32_t p) {
    const uint32_t xmid = splitPoint(enc.x1, enc.x2, p);
    if (bit)
        enc.x2 = xmid;
    else
        enc.x1 = xmid + 1;
    while (((enc.x1 ^ enc.x2) & 0xFF000000u) == 0) {
        enc.buffer[enc.fill++] = uint8_t(enc.x2 >> 24);
        if (enc.fill == ARITH_BLOCK_BYTES) writeEncoderBlock(enc);
        enc.x1 <<= 8;
        enc.x2 = (enc.x2 << 8) | 0xFF;
    }
}

inline uint8_t nextByte(ArithDecoder& dec) {
    if (dec.pos == ARITH_BLOCK_BYTES) refillDecoder(dec);
    return dec.buffer[dec.pos++];
}

inline int decodeBit(ArithDecoder& dec, uint32_t p) {
    const uint32_t xmid = splitPoint(dec.x1, dec.x2, p);
    int bit;
    if (dec.x <= xmid) {
        bit = 1;
        dec.x2 = xmid;
    } else {
        bit = 0;
        dec.x1 = xmid + 1;
    }
    while (((dec.x1 ^ dec.x2) & 0xFF000000u) == 0) {
        dec.x1 <<= 8;
        dec.x2 = (dec.x2 << 8) | 0xFF;
        dec.x = (dec.x << 8) | nextByte(dec);
    }
    return bit;
}

}  // namespace arith
