// Calls of the fsecodec API that hand back owned results, so that a test
// reads as a table of inputs and expectations. Every call also checks the
// API's promise that a failed call leaves its outputs empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ppmcodecs/ppmcodecs.h"
#include "test_files.h"

struct Encoded {
    ppmc_status status;
    Bytes bytes;
};

struct Content {
    ppmc_status status;
    ppmc_kind kind;
    uint32_t width;
    uint32_t height;
    Bytes bytes;
};

Encoded encodeFile(const Bytes& file, int astro);
Encoded encodeImage(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height, int astro);
Content decode(const Bytes& container, uint64_t maxPixels = 0, uint64_t maxBytes = 0);
Encoded decodeFile(const Bytes& container, uint64_t maxPixels = 0, uint64_t maxBytes = 0);

// The header `fsecodec d` writes before the pixels.
std::string ppmHeader(uint32_t width, uint32_t height);

// width x height RGB pixels of the given kind: noise, or a smooth gradient
// with noise on top (residuals of every size, so wide planes too).
Bytes noisePixels(uint32_t width, uint32_t height, uint32_t seed);
Bytes texturedPixels(uint32_t width, uint32_t height, uint32_t seed);

// Offsets at which a well-formed container can be cut: in the header, at
// each chunk start, inside each chunk header, inside and at the last byte of
// each payload. Also the chunk layout, for damaging it.
struct ChunkAt {
    size_t offset;
    uint16_t kind;
    uint16_t length;
};
std::vector<ChunkAt> containerChunks(const Bytes& container);
std::vector<size_t> structuralCuts(const Bytes& container);

void put16(Bytes* bytes, size_t at, unsigned value);
