// Calls of the fsecodec API that hand back owned results, so that a test
// reads as a table of inputs and expectations. Every call also checks the
// API's promise that a failed call leaves its outputs empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fsecodec_chunks.h"
#include "ppmcodecs/ppmcodecs.h"
#include "test_files.h"
#include "test_ppm.h"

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

// threads is the calls' thread count; one thread unless a test says more.
Encoded encodeFile(const Bytes& file, int astro, unsigned threads = 1);
Encoded encodeImage(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height, int astro,
                    unsigned threads = 1);
Content decode(const Bytes& container, uint64_t maxPixels = 0, uint64_t maxBytes = 0, unsigned threads = 1);
Encoded decodeFile(const Bytes& container, uint64_t maxPixels = 0, uint64_t maxBytes = 0,
                   unsigned threads = 1);

// The same calls through reusable coders.
Encoded encodeFile(ppmc_fse_encoder* encoder, const Bytes& file, int astro);
Encoded encodeImage(ppmc_fse_encoder* encoder, const uint8_t* pixels, size_t stride, uint32_t width,
                    uint32_t height, int astro);
Content decode(ppmc_fse_decoder* decoder, const Bytes& container, uint64_t maxPixels = 0,
               uint64_t maxBytes = 0);
Encoded decodeFile(ppmc_fse_decoder* decoder, const Bytes& container, uint64_t maxPixels = 0,
                   uint64_t maxBytes = 0);

// width x height RGB pixels of a smooth gradient with noise on top
// (residuals of every size, so wide planes too).
Bytes texturedPixels(uint32_t width, uint32_t height, uint32_t seed);

// Offsets at which a well-formed container can be cut: in the header, at
// each chunk start, inside each chunk header, inside and at the last byte of
// each payload.
std::vector<size_t> structuralCuts(const Bytes& container);

void put16(Bytes* bytes, size_t at, unsigned value);
