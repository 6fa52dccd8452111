// In-process CM image containers for the model tests: "E", LEB128 width and
// height, then the arithmetic-coded samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

struct TestImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // channel-swapped: R, B, G per pixel
};

// Reads a binary PPM (P6, 255) and swaps bytes 1 and 2 of every pixel.
bool loadPpm(const std::string& path, TestImage& image);

std::vector<uint8_t> encodeContainer(const TestImage& image);
// Decodes an image-kind container; false when its header is not one.
bool decodeContainer(const std::vector<uint8_t>& container, TestImage& image);
