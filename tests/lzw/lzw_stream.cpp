#include "lzw_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "lzw.h"

using lzw::lzwDecode;
using lzw::lzwEncode;

uint32_t widthOfCodeNumber(uint32_t t) {
    uint32_t width = 9;
    while (258 + t > (uint32_t(1) << width)) width++;
    return width;
}

ParsedStream parseLzwStream(const Bytes& stream) {
    ParsedStream parsed{{}, {}, false};
    const uint64_t totalBits = uint64_t(stream.size()) * 8;
    uint64_t bitPos = 0;
    uint32_t codeNumber = 0;
    for (;;) {
        const uint32_t width = widthOfCodeNumber(codeNumber + 1);
        if (bitPos + width > totalBits) return parsed;
        uint32_t code = 0;
        for (uint32_t i = 0; i < width; i++, bitPos++)
            code = code * 2 + ((stream[bitPos / 8] >> (7 - bitPos % 8)) & 1);
        parsed.codes.push_back(code);
        parsed.widths.push_back(width);
        if (code == 256) {
            codeNumber = 0;
            continue;
        }
        codeNumber++;
        if (code == 257) break;
    }
    // Zero bits up to the byte boundary, and nothing after.
    parsed.endsCleanly = (totalBits - bitPos) < 8;
    for (; bitPos < totalBits; bitPos++)
        if ((stream[bitPos / 8] >> (7 - bitPos % 8)) & 1) parsed.endsCleanly = false;
    return parsed;
}

Bytes packCodes(const std::vector<uint32_t>& codes, const std::vector<uint32_t>& widths) {
    Bytes out;
    uint64_t bitPos = 0;
    for (size_t i = 0; i < codes.size(); i++) {
        for (uint32_t b = widths[i]; b-- > 0; bitPos++) {
            if (bitPos % 8 == 0) out.push_back(0);
            out.back() |= uint8_t(((codes[i] >> b) & 1) << (7 - bitPos % 8));
        }
    }
    return out;
}

std::string tempPath(const char* name) {
    return testing::TempDir() + "lzw_test_" + std::to_string(getpid()) + "_" + name;
}

Bytes encodeBytes(const Bytes& input) {
    const std::string inPath = tempPath("enc.in");
    const std::string outPath = tempPath("enc.out");
    writeFile(inPath, input);
    FILE* in = fopen(inPath.c_str(), "rb");
    FILE* out = fopen(outPath.c_str(), "wb");
    EXPECT_TRUE(lzwEncode(in, out));
    Bytes stream = readFile(outPath);
    remove(inPath.c_str());
    remove(outPath.c_str());
    return stream;
}

int decodeBytes(const Bytes& stream, Bytes& output) {
    const std::string inPath = tempPath("dec.in");
    const std::string outPath = tempPath("dec.out");
    writeFile(inPath, stream);
    FILE* in = fopen(inPath.c_str(), "rb");
    FILE* out = fopen(outPath.c_str(), "wb");
    const int status = lzwDecode(in, out);
    output = readFile(outPath);
    remove(inPath.c_str());
    remove(outPath.c_str());
    return status;
}
