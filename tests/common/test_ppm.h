// Binary PPM files (P6, maximum value 255) for tests: building them from
// pixels, and reading the pixels back out.
#pragma once

#include <cstdint>
#include <string>

#include "test_files.h"

// An 8-bit RGB image, pixels row by row, three bytes each.
struct PpmImage {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;
};

// "P6\n<width> <height>\n255\n": the header both decoders write.
std::string ppmHeader(uint32_t width, uint32_t height);
// That header followed by the pixels.
Bytes ppmFile(uint32_t width, uint32_t height, const Bytes& pixels);
Bytes ppmFile(const PpmImage& image);
// Any header text (well-formed or not) followed by the pixels.
Bytes ppmFile(const std::string& header, const Bytes& pixels);

// Parses "P6\n", width, one separator byte, height, one separator byte,
// "255\n" and at least width x height pixels (any bytes after them are
// ignored). The numbers are read as cmenc reads them, a run of bytes
// 0x30..0x3F each worth its low four bits, which for plain decimal files is
// the usual reading. False when the file is not of that form.
bool parsePpm(const Bytes& file, PpmImage& image);

// width x height pixels of seeded noise.
Bytes noisePixels(uint32_t width, uint32_t height, uint32_t seed);
