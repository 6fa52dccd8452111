/*
 * Builds P6 files from pixels and parses them back, and makes repeatable noise pixels for test
 * images. Every ppmFile overload ends in the one that joins header text and pixels.
 */
#include "test_ppm.h"

#include <cstring>

std::string ppmHeader(uint32_t width, uint32_t height) {
    // For 3 x 2 this gives "P6\n3 2\n255\n", eleven bytes.
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

Bytes ppmFile(uint32_t width, uint32_t height, const Bytes& pixels) {
    return ppmFile(ppmHeader(width, height), pixels);
}

Bytes ppmFile(const PpmImage& image) { return ppmFile(image.width, image.height, image.pixels); }

Bytes ppmFile(const std::string& header, const Bytes& pixels) { return joined(bytesOf(header), pixels); }

bool parsePpm(const Bytes& file, PpmImage& image) {
    if (file.size() < 3 || memcmp(file.data(), "P6\n", 3) != 0) return false;
    size_t pos = 3;
    uint64_t size[2] = {0, 0};
    for (uint64_t& v : size) {
        while (pos < file.size() && (file[pos] & 0xF0) == 0x30) v = v * 10 + (file[pos++] & 0x0F);
        // Skips exactly one byte after each number, whatever that byte is: "3 2" gives 3, then 2.
        pos++;
    }
    if (pos + 4 > file.size() || memcmp(file.data() + pos, "255\n", 4) != 0) return false;
    pos += 4;
    if (size[0] == 0 || size[1] == 0 || size[0] > UINT32_MAX || size[1] > UINT32_MAX) return false;
    // Compares width·3·height with the bytes left without multiplying them out. A 3 x 2 image
    // needs 18 bytes: with 17 left, 9 > 17/2 = 8 fails; with 18 left, 9 > 9 does not.
    if (size[0] * 3 > (file.size() - pos) / size[1]) return false;  // fewer pixels than announced
    const uint64_t bytes = size[0] * 3 * size[1];
    image.width = uint32_t(size[0]);
    image.height = uint32_t(size[1]);
    image.pixels.assign(file.begin() + long(pos), file.begin() + long(pos + bytes));
    return true;
}

Bytes noisePixels(uint32_t width, uint32_t height, uint32_t seed) {
    Bytes pixels(size_t(width) * height * 3);
    uint32_t s = seed * 2654435761u + 1;
    for (uint8_t& b : pixels) {
        s = s * 1664525u + 1013904223u;
        // Each byte is the top eight bits of a 32-bit linear congruential step, so one seed always
        // gives the same pixels.
        b = uint8_t(s >> 24);
    }
    return pixels;
}
