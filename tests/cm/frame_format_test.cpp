// Container and header pieces: LEB128 sizes, the PPM number rule and the one
// header form read and written.
#include <gtest/gtest.h>

#include <cstdio>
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

FILE* fileWith(const std::string& bytes) {
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

Bytes contentsOf(FILE* f) {
    Bytes bytes;
    rewind(f);
    for (int c; (c = getc(f)) != EOF;) bytes.push_back(uint8_t(c));
    return bytes;
}

TEST(Varint, RoundTripsWithExactBytes) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {640, {0x80, 0x05}},
        {480, {0xE0, 0x03}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        FILE* f = tmpfile();
        EXPECT_TRUE(writeVarint(f, c.value));
        EXPECT_EQ(contentsOf(f), c.bytes) << c.value;
        rewind(f);
        uint32_t value = 0;
        EXPECT_TRUE(readVarint(f, value));
        EXPECT_EQ(value, c.value);
        fclose(f);
    }
}

TEST(Varint, FieldCutShortOrTooLongIsRefused) {
    const std::string cases[] = {
        "", "\x80", "\xFF\xFF\xFF\xFF",
        "\x80\x80\x80\x80\x80\x01",  // six bytes
    };
    for (const std::string& c : cases) {
        FILE* f = fileWith(c);
        uint32_t value;
        EXPECT_FALSE(readVarint(f, value)) << c.size() << " bytes";
        fclose(f);
    }
}

TEST(PpmNumber, DigitRule) {
    struct Case {
        std::string bytes;
        uint64_t value;
        int nextByte;  // what is left after the number, EOF when nothing
    };
    const Case cases[] = {
        {"640 480", 640, '4'},
        {"640\n", 640, EOF},
        {"1:", 20, EOF},  // 0x3A is a digit worth 10
        {"\x31\x3A ", 20, EOF},
        {"?", 15, EOF},
        {" 12", 0, '1'},  // no whitespace skipped; the space is consumed
        {"#c\n", 0, 'c'},
        {"", 0, EOF},
        {"007x9", 7, '9'},
        {"18446744073709551616 ", 0, EOF},  // 2^64 wraps to 0
        {"18446744073709551617 ", 1, EOF},
    };
    for (const Case& c : cases) {
        FILE* f = fileWith(c.bytes);
        EXPECT_EQ(readPpmNumber(f), c.value) << c.bytes;
        EXPECT_EQ(getc(f), c.nextByte) << c.bytes;
        fclose(f);
    }
}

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
        FILE* f = fileWith(c.bytes);
        uint64_t width = 0, height = 0;
        EXPECT_EQ(readPpmHeader(f, width, height), c.accepted) << c.bytes;
        if (c.accepted) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
        fclose(f);
    }
}

TEST(PpmHeader, WrittenInOneForm) {
    struct Case {
        uint32_t width, height;
        std::string bytes;
    };
    const Case cases[] = {
        {640, 480, "P6\n640 480\n255\n"},
        {0, 7, "P6\n0 7\n255\n"},
        {4294967295u, 10, "P6\n4294967295 10\n255\n"},
    };
    for (const Case& c : cases) {
        FILE* f = tmpfile();
        EXPECT_TRUE(writePpmHeader(f, c.width, c.height));
        EXPECT_EQ(contentsOf(f), Bytes(c.bytes.begin(), c.bytes.end()));
        fclose(f);
    }
}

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
