#include "lib_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

Bytes owned(uint8_t* data, size_t size) {
    Bytes bytes(data, data + size);
    ppmc_free(data);
    return bytes;
}

void expectEmptyOnFailure(ppmc_status status, const uint8_t* out, size_t outSize) {
    if (status == PPMC_OK) return;
    EXPECT_EQ(out, nullptr) << ppmc_status_text(status);
    EXPECT_EQ(outSize, 0u);
}

}  // namespace

Encoded encodeFile(const Bytes& file, int astro) {
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t outSize = 1;
    ppmc_status status = ppmc_fse_encode_file(file.data(), file.size(), astro, &out, &outSize);
    expectEmptyOnFailure(status, out, outSize);
    return {status, owned(out, outSize)};
}

Encoded encodeImage(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height, int astro) {
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t outSize = 1;
    ppmc_status status = ppmc_fse_encode_image(pixels, stride, width, height, astro, &out, &outSize);
    expectEmptyOnFailure(status, out, outSize);
    return {status, owned(out, outSize)};
}

Content decode(const Bytes& container, uint64_t maxPixels, uint64_t maxBytes) {
    ppmc_content content;
    content.data = reinterpret_cast<uint8_t*>(1);
    content.size = 1;
    ppmc_status status = ppmc_fse_decode(container.data(), container.size(), maxPixels, maxBytes, &content);
    expectEmptyOnFailure(status, content.data, content.size);
    return {status, content.kind, content.width, content.height, owned(content.data, content.size)};
}

Encoded decodeFile(const Bytes& container, uint64_t maxPixels, uint64_t maxBytes) {
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t outSize = 1;
    ppmc_status status =
        ppmc_fse_decode_file(container.data(), container.size(), maxPixels, maxBytes, &out, &outSize);
    expectEmptyOnFailure(status, out, outSize);
    return {status, owned(out, outSize)};
}

std::string ppmHeader(uint32_t width, uint32_t height) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

Bytes noisePixels(uint32_t width, uint32_t height, uint32_t seed) {
    Bytes pixels(size_t(width) * height * 3);
    uint32_t s = seed * 2654435761u + 1;
    for (uint8_t& b : pixels) {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return pixels;
}

Bytes texturedPixels(uint32_t width, uint32_t height, uint32_t seed) {
    Bytes pixels = noisePixels(width, height, seed);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (uint32_t c = 0; c < 3; c++) {
                uint8_t& v = pixels[(size_t(y) * width + x) * 3 + c];
                v = uint8_t(x * (c + 1) + y * 2 + v % 9 + ((x * y) % 97 == 0 ? v : 0));
            }
    return pixels;
}

std::vector<ChunkAt> containerChunks(const Bytes& c) {
    std::vector<ChunkAt> chunks;
    const uint32_t width = c[0] | c[1] << 8, height = c[2] | c[3] << 8;
    if (width == 0 || height == 0) return chunks;
    size_t pos = 5;
    for (int p = 0; p < 3; p++) {
        size_t left = size_t(width) * height * ((c[4] >> (p + 1) & 1) ? 2 : 1);
        while (left > 0) {
            const ChunkAt chunk{pos, uint16_t(c[pos] | c[pos + 1] << 8),
                                uint16_t(c[pos + 2] | c[pos + 3] << 8)};
            chunks.push_back(chunk);
            pos += 4 + (chunk.kind == 0 ? chunk.length : chunk.kind == 1 ? 1 : chunk.kind);
            left -= chunk.length;
        }
    }
    return chunks;
}

std::vector<size_t> structuralCuts(const Bytes& container) {
    std::set<size_t> cuts = {0, 1, 2, 3, 4, 5, container.size() - 1};
    for (const ChunkAt& c : containerChunks(container)) {
        for (size_t k = 0; k <= 4; k++) cuts.insert(c.offset + k);
        const size_t payload = c.kind == 0 ? c.length : c.kind == 1 ? 1 : c.kind;
        cuts.insert(c.offset + 4 + payload / 2);
        cuts.insert(c.offset + 4 + payload - 1);
    }
    std::vector<size_t> inside;
    for (size_t cut : cuts)
        if (cut < container.size()) inside.push_back(cut);
    return inside;
}

void put16(Bytes* bytes, size_t at, unsigned value) {
    (*bytes)[at] = uint8_t(value);
    (*bytes)[at + 1] = uint8_t(value >> 8);
}
