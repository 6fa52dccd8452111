// Carry-less binary arithmetic coder on a 32-bit interval with 12-bit
// probabilities. The encoder shifts finished top bytes into a growing memory
// buffer that it hands to its caller at the end; the decoder reads a span of
// memory and sees 0xFF past its end, which is what lets the encoder finish
// with a single byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error_code.h"
#include "huge_pages.h"
#include "output_buffer.h"

namespace arith {

// The first size of the output buffer; it doubles whenever it fills
// (platform::reserveOutput). It lies below the platform's huge-block size,
// so that the container of a small image takes no huge page; a large one
// grows onto huge pages.
constexpr size_t ARITH_FIRST_CAPACITY = 16384;
static_assert(ARITH_FIRST_CAPACITY < platform::SMALLEST_HUGE_BLOCK_BYTES);

// Each record carries a pointer for whatever drives the coder bit by bit. The
// coder never looks at it; it lets the driver's per-bit step reach its own
// state and the coder through the coder alone.
struct ArithEncoder {
    void* driver;
    uint32_t x1;                 // low end of the interval, inclusive
    uint32_t x2;                 // high end of the interval, inclusive
    platform::OutputBuffer out;  // out.size < out.capacity between bytes
    ppmc::Code failure;          // OUT_OF_MEMORY once growing out failed: the stream is lost
};

struct ArithDecoder {
    void* driver;
    uint32_t x1;
    uint32_t x2;
    uint32_t x;            // the next 32 bits of the coded stream
    const uint8_t* next;   // next unread byte
    const uint8_t* limit;  // end of the stream
};

// The stream follows lead (leadSize bytes, which may be none) in the output,
// so a container's header needs no second copy. OUT_OF_MEMORY when the first
// buffer cannot be allocated; the encoder holds nothing then.
ppmc::Code startEncoder(ArithEncoder& enc, void* driver, const uint8_t* lead, size_t leadSize);
// Makes room for more bytes; on failure marks the stream lost and keeps
// writing over the old buffer, so the bit loop never has to check.
void growEncoder(ArithEncoder& enc);
// Writes the last byte. OUT_OF_MEMORY when memory ran out at any point.
ppmc::Code flushEncoder(ArithEncoder& enc);
// Hands out the buffer (lead and stream, size bytes; free it with free) and
// leaves the encoder empty.
uint8_t* takeEncoderOutput(ArithEncoder& enc, size_t& size);
// Frees whatever the encoder still holds; safe after takeEncoderOutput.
void releaseEncoder(ArithEncoder& enc);

// Reads size bytes from stream, which must stay in place while decoding.
void startDecoder(ArithDecoder& dec, const uint8_t* stream, size_t size, void* driver);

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
        enc.out.bytes[enc.out.size++] = uint8_t(enc.x2 >> 24);
        if (enc.out.size == enc.out.capacity) growEncoder(enc);
        enc.x1 <<= 8;
        enc.x2 = (enc.x2 << 8) | 0xFF;
    }
}

// Past the end of the stream every byte reads as 0xFF.
inline uint8_t nextByte(ArithDecoder& dec) { return dec.next != dec.limit ? *dec.next++ : 0xFF; }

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
