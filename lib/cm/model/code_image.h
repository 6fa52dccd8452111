// The image coding loop: every sample of the G, B and R planes, row by row,
// eight bits each, through the bit predictor and the arithmetic coder. It
// runs a given number of plane rows at a time (3 x height in all), and any
// division into steps codes the same bits.
#pragma once

#include <cstdint>

#include "arith.h"
#include "contexts.h"

namespace cm {

constexpr uint32_t PLANES = 3;
constexpr int32_t PLANE_ORDER[PLANES] = {CHANNEL_G, CHANNEL_B, CHANNEL_R};

// Where an encoding stands between steps. The encoder computes each sample's
// context while coding the one before, so the context of the next sample to
// code is carried over.
struct EncodeLoop {
    const uint8_t* image;  // width x 3 x height bytes, channels R, B, G per pixel
    uint32_t width;        // at least 1
    uint32_t height;       // at least 1
    uint32_t plane;        // next plane row to code: plane 0..2 (G, B, R), row 0..height-1;
    uint32_t row;          // plane 3 when done
    uint32_t current;      // contexts[current] is the next sample's
    SampleContext contexts[2];
};

// Where a decoding stands between steps: only the position, since the
// decoder builds each context from samples it has already stored.
struct DecodeLoop {
    uint8_t* image;
    uint32_t width;
    uint32_t height;
    uint32_t plane;
    uint32_t row;
};

// image must stay in place until the loop is done.
void startEncodeLoop(EncodeLoop& loop, const uint8_t* image, uint32_t width, uint32_t height);
void startDecodeLoop(DecodeLoop& loop, uint8_t* image, uint32_t width, uint32_t height);

inline uint64_t rowsDone(uint32_t plane, uint32_t row, uint32_t height) {
    return uint64_t(plane) * height + row;
}

// Codes up to rows more plane rows. The coder's model field points at an
// initialised Model. The decoder stores each sample into the image before
// the next one is modelled.
void codeRows(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows);
void codeRows(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows);

// A whole image in one step, for tests and tools.
void codeImage(arith::ArithEncoder& enc, const uint8_t* image, uint32_t width, uint32_t height);
void codeImage(arith::ArithDecoder& dec, uint8_t* image, uint32_t width, uint32_t height);

}  // namespace cm
