#include "image_codec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith.h"
#include "code_image.h"
#include "model.h"

using arith::ArithDecoder;
using arith::ArithEncoder;
using cm::codeImage;
using cm::initModel;
using cm::Model;
using cm::releaseModel;

namespace {

// The model's record is small; its tables are allocated by initModel.
Model model;

void appendVarint(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 128) {
        out.push_back(uint8_t((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

uint32_t readVarint(const std::vector<uint8_t>& in, size_t& pos) {
    uint32_t v = 0;
    for (uint32_t shift = 0; pos < in.size() && shift < 35; shift += 7) {
        const uint8_t b = in[pos++];
        v |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return v;
}

std::vector<uint8_t> readAll(FILE* f) {
    std::vector<uint8_t> bytes;
    rewind(f);
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

}  // namespace

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    bytes = readAll(f);
    fclose(f);
    return bytes;
}

bool loadPpm(const std::string& path, TestImage& image) {
    const std::vector<uint8_t> file = readFileBytes(path);
    if (file.size() < 3 || memcmp(file.data(), "P6\n", 3) != 0) return false;
    size_t pos = 3;
    uint64_t size[2] = {0, 0};
    for (uint64_t& v : size) {
        while (pos < file.size() && (file[pos] & 0xF0) == 0x30) v = v * 10 + (file[pos++] & 0x0F);
        pos++;
    }
    if (pos + 4 > file.size() || memcmp(file.data() + pos, "255\n", 4) != 0) return false;
    pos += 4;
    image.width = uint32_t(size[0]);
    image.height = uint32_t(size[1]);
    const uint64_t bytes = size[0] * 3 * size[1];
    if (bytes == 0 || file.size() - pos < bytes) return false;
    image.pixels.assign(file.begin() + long(pos), file.begin() + long(pos + bytes));
    for (uint64_t i = 0; i < bytes; i += 3) std::swap(image.pixels[i + 1], image.pixels[i + 2]);
    return true;
}

std::vector<uint8_t> encodeContainer(const TestImage& image) {
    std::vector<uint8_t> header = {'E'};
    appendVarint(header, image.width);
    appendVarint(header, image.height);
    ArithEncoder encoder;
    if (!initModel(model)) return {};
    if (!startEncoder(encoder, &model, header.data(), header.size())) {
        releaseModel(model);
        return {};
    }
    codeImage(encoder, image.pixels.data(), image.width, image.height);
    const bool flushed = flushEncoder(encoder);
    releaseModel(model);
    size_t size = 0;
    uint8_t* bytes = takeEncoderOutput(encoder, size);
    std::vector<uint8_t> container;
    if (flushed) container.assign(bytes, bytes + size);
    free(bytes);
    return container;
}

bool decodeContainer(const std::vector<uint8_t>& container, TestImage& image) {
    if (container.empty() || container[0] != 'E') return false;
    size_t pos = 1;
    image.width = readVarint(container, pos);
    image.height = readVarint(container, pos);
    if (image.width == 0 || image.height == 0) return false;
    image.pixels.assign(uint64_t(image.width) * 3 * image.height, 0);
    if (!initModel(model)) return false;
    ArithDecoder decoder;
    startDecoder(decoder, container.data() + pos, container.size() - pos, &model);
    codeImage(decoder, image.pixels.data(), image.width, image.height);
    releaseModel(model);
    return true;
}
