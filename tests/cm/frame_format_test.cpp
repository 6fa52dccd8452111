// Container and header pieces: LEB128 sizes, the PPM number rule and the one
// header form read and written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_buffer.h"
#include "ppm_header.h"
#include "varint.h"

using cm::imageBytes;
using cm::readPpmHeader;
using cm::readPpmNumber;
using cm::readVarint;
using cm::swapChannels;
using cm::writePpmHeader;
using cm::writeVarint;

namespace {

using Bytes = std::vector<uint8_t>;

// Lies outside 0..255, so it never equals a byte read from the input.
constexpr int END = -1;  // no byte left

// Returns a pointer into text's storage, which stays valid only as long as that string lives.
const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// A field read and written at either width: 32 bits (image sides, row
// counts) or 64 (the banded container's stream sizes).
enum class Width { BITS32, BITS64 };

// Lets one case table cover both widths: the 32-bit read goes into a uint32_t and is then widened
// into value.
ppmc::Code readField(Width width, const uint8_t* bytes, size_t size, size_t& pos, uint64_t& value) {
    if (width == Width::BITS64) return cm::readVarint64(bytes, size, pos, value);
    uint32_t narrow = 0;
    const ppmc::Code result = readVarint(bytes, size, pos, narrow);
    value = narrow;
    return result;
}

// Writing must give exactly the listed bytes, and reading them back must give the value and use up
// every byte. For example, 480 = 3 * 128 + 96 gives 0x60 with its continuation bit set (0xE0),
// followed by 0x03.
TEST(Varint, RoundTripsWithExactBytes) {
    struct Case {
        Width width;
        uint64_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {Width::BITS32, 0, {0x00}},
        {Width::BITS32, 1, {0x01}},
        {Width::BITS32, 127, {0x7F}},
        {Width::BITS32, 128, {0x80, 0x01}},
        {Width::BITS32, 640, {0x80, 0x05}},
        {Width::BITS32, 480, {0xE0, 0x03}},
        {Width::BITS32, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {Width::BITS64, 0, {0x00}},
        {Width::BITS64, 480, {0xE0, 0x03}},
        {Width::BITS64, uint64_t(1) << 32, {0x80, 0x80, 0x80, 0x80, 0x10}},
        {Width::BITS64, uint64_t(1) << 63, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {Width::BITS64, UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        // Sized for the 64-bit form, which also holds the at most five bytes of a 32-bit value;
        // UINT64_MAX needs ten bytes, since 64 bits make ten groups of 7.
        uint8_t field[cm::VARINT64_MAX_BYTES];
        const size_t written = c.width == Width::BITS64 ? cm::writeVarint64(field, c.value)
                                                        : writeVarint(field, uint32_t(c.value));
        EXPECT_EQ(Bytes(field, field + written), c.bytes) << c.value;
        size_t pos = 0;
        uint64_t value = 0;
        EXPECT_EQ(readField(c.width, c.bytes.data(), c.bytes.size(), pos, value), ppmc::Code::OK);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(pos, c.bytes.size());
    }
}

// Input that ends while a continuation bit is still set counts as truncated. A field with more
// bytes than the width allows, or whose last byte carries bits above the width, counts as damaged:
// for 32 bits, the fifth byte may hold at most 0x0F.
TEST(Varint, FieldCutShortTooLongOrTooLargeIsRefused) {
    struct Case {
        Width width;
        std::string bytes;
        ppmc::Code result;
    };
    const Case cases[] = {
        {Width::BITS32, "", ppmc::Code::TRUNCATED_INPUT},
        {Width::BITS32, "\x80", ppmc::Code::TRUNCATED_INPUT},
        {Width::BITS32, "\xFF\xFF\xFF\xFF", ppmc::Code::TRUNCATED_INPUT},
        {Width::BITS32, "\x80\x80\x80\x80\x80\x01", ppmc::Code::DAMAGED_INPUT},  // six bytes
        {Width::BITS32, "\x80\x80\x80\x80\x10", ppmc::Code::DAMAGED_INPUT},      // 2^32
        {Width::BITS32, "\xFF\xFF\xFF\xFF\x7F", ppmc::Code::DAMAGED_INPUT},      // 2^35 - 1
        {Width::BITS64, "", ppmc::Code::TRUNCATED_INPUT},
        {Width::BITS64, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", ppmc::Code::TRUNCATED_INPUT},
        {Width::BITS64, "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01",
         ppmc::Code::DAMAGED_INPUT},  // eleven bytes
        {Width::BITS64, "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x02", ppmc::Code::DAMAGED_INPUT},  // 2^64
        {Width::BITS64, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", ppmc::Code::DAMAGED_INPUT},  // 2^70 - 1
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        // Left uninitialized, because only the result code is compared.
        uint64_t value;
        EXPECT_EQ(readField(c.width, bytesOf(c.bytes), c.bytes.size(), pos, value), c.result)
            << c.bytes.size() << " bytes";
    }
}

// The cases show that each byte from 0x30 to 0x3F counts as a digit worth byte minus 0x30, so "1:"
// gives 1 * 10 + 10 = 20. One byte after the digits is consumed, even when no digit came first,
// and the value wraps modulo 2^64.
TEST(PpmNumber, DigitRule) {
    struct Case {
        std::string bytes;
        uint64_t value;
        int nextByte;  // what is left after the number, END when nothing
    };
    const Case cases[] = {
        {"640 480", 640, '4'},
        {"640\n", 640, END},
        {"1:", 20, END},  // 0x3A is a digit worth 10
        {"\x31\x3A ", 20, END},
        {"?", 15, END},
        {" 12", 0, '1'},  // no whitespace skipped; the space is consumed
        {"#c\n", 0, 'c'},
        {"", 0, END},
        {"007x9", 7, '9'},
        {"18446744073709551616 ", 0, END},  // 2^64 wraps to 0
        {"18446744073709551617 ", 1, END},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        EXPECT_EQ(readPpmNumber(bytesOf(c.bytes), c.bytes.size(), pos), c.value) << c.bytes;
        // Checks pos by the byte it now points at, or END when it has reached the end of the
        // input.
        EXPECT_EQ(pos < c.bytes.size() ? int(uint8_t(c.bytes[pos])) : END, c.nextByte) << c.bytes;
    }
}

// The only accepted form is "P6\n", width, one space or line feed, height, "\n255\n". pixelsAt
// must land just past it, and zero sides are refused. A width beyond 32 bits still passes this
// reader.
TEST(PpmHeader, AcceptedForms) {
    struct Case {
        std::string bytes;
        bool accepted;
        uint64_t width, height;
    };
    const Case cases[] = {
        {"P6\n640 480\n255\n", true, 640, 480},
        {"P6\n640\n480\n255\n", true, 640, 480},
        {"P6\n1 1\n255\n", true, 1, 1},
        {"P6\n1: 2\n255\n", true, 20, 2},
        {"P6\n99999999999 2\n255\n", true, 99999999999, 2},
        {"P6 640 480\n255\n", false, 0, 0},
        {"P6\n# comment\n640 480\n255\n", false, 0, 0},
        {"P6\n640  480\n255\n", false, 0, 0},
        {"P6\r\n640 480\r\n255\r\n", false, 0, 0},
        {"P6\n640 480\n65535\n", false, 0, 0},
        {"P6\n640 480\n254\n", false, 0, 0},
        {"P6\n0 480\n255\n", false, 0, 0},
        {"P6\n640 0\n255\n", false, 0, 0},
        {"P3\n1 1\n255\n", false, 0, 0},
        {"P6", false, 0, 0},
        {"P6\n2 2\n255", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint64_t width = 0, height = 0;
        size_t pixelsAt = 0;
        EXPECT_EQ(readPpmHeader(bytesOf(c.bytes), c.bytes.size(), width, height, pixelsAt), c.accepted)
            << c.bytes;
        if (c.accepted) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_EQ(pixelsAt, c.bytes.size());
        }
    }
}

// The longest header, "P6\n4294967295 4294967295\n255\n", is 3 + 10 + 1 + 10 + 1 + 4 = 29 bytes. A
// zero side is written even though reading refuses it.
TEST(PpmHeader, WrittenInOneForm) {
    struct Case {
        uint32_t width, height;
        std::string bytes;
    };
    const Case cases[] = {
        {640, 480, "P6\n640 480\n255\n"},
        {0, 7, "P6\n0 7\n255\n"},
        {4294967295u, 10, "P6\n4294967295 10\n255\n"},
        {4294967295u, 4294967295u, "P6\n4294967295 4294967295\n255\n"},  // the longest
    };
    for (const Case& c : cases) {
        uint8_t header[cm::PPM_HEADER_MAX_BYTES];
        const size_t written = writePpmHeader(header, c.width, c.height);
        EXPECT_EQ(Bytes(header, header + written), Bytes(c.bytes.begin(), c.bytes.end()));
    }
}

// The size is width * height * 3, for example 640 * 480 * 3 = 921,600 and 4294967295 * 3 =
// 12,884,901,885. imageBytes returns false when the product exceeds 64 bits. swapChannels
// exchanges the second and third byte of every pixel.
TEST(ImageBuffer, SizeAndChannelSwap) {
    uint64_t bytes = 0;
    EXPECT_TRUE(imageBytes(640, 480, bytes));
    EXPECT_EQ(bytes, 921600u);
    EXPECT_TRUE(imageBytes(4294967295u, 1, bytes));
    EXPECT_EQ(bytes, 12884901885u);
    EXPECT_FALSE(imageBytes(4294967295u, 4294967295u, bytes));
    EXPECT_FALSE(imageBytes(uint64_t(1) << 63, 1, bytes));

    Bytes image = {'r', 'g', 'b', 'R', 'G', 'B'};
    swapChannels(image.data(), image.size());
    EXPECT_EQ(image, (Bytes{'r', 'b', 'g', 'R', 'B', 'G'}));
}

}  // namespace
