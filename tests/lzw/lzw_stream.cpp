/*
 * Reads and writes LZW code streams bit by bit, most significant bit first, without going through
 * the coder, and wraps lzwEncode and lzwDecode for whole buffers. parseLzwStream takes each code's
 * width from its code number through widthOfCodeNumber. It restarts the count after a clear code
 * 256 and stops after the end code 257, so the encoder's width schedule is checked against the
 * format alone. packCodes writes any codes at chosen widths to build streams the encoder would
 * not. encodeBytes and decodeBytes copy the library's buffer into Bytes and free it.
 */
#include "lzw_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "lzw.h"

using lzw::lzwDecode;
using lzw::lzwEncode;

// The result is the smallest width whose range holds 258 + t. For t = 254, 512 fits 9 bits; for t
// = 255, 513 needs 10.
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
        // b counts down from widths[i] - 1, so each code is written high bit first. A fresh zero
        // byte is started at every byte boundary.
        for (uint32_t b = widths[i]; b-- > 0; bitPos++) {
            if (bitPos % 8 == 0) out.push_back(0);
            out.back() |= uint8_t(((codes[i] >> b) & 1) << (7 - bitPos % 8));
        }
    }
    return out;
}

Bytes encodeBytes(const Bytes& input) {
    platform::OutputBuffer out{};
    EXPECT_EQ(lzwEncode(input.data(), input.size(), out), lzw::Code::OK);
    Bytes stream(out.bytes, out.bytes + out.size);
    free(out.bytes);
    return stream;
}

int decodeBytes(const Bytes& stream, Bytes& output, uint64_t maxBytes) {
    platform::OutputBuffer out{};
    const lzw::Code result = lzwDecode(stream.data(), stream.size(), maxBytes, out);
    output.assign(out.bytes, out.bytes + out.size);
    free(out.bytes);
    switch (result) {
        case lzw::Code::OK:
            return 0;
        case lzw::Code::DAMAGED_INPUT:
            return 1;
        case lzw::Code::OVER_LIMIT:
            return 3;
        default:
            return 2;
    }
}
