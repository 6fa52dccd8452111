// Which files ppmc_fse_encode_file takes as images, and what ppmc_ppm_info
// reads from them. The header is read as the C library's scanf family reads
// it: "P6\n" byte by byte, fscanf's "%u%u" and "%u", then one byte of any
// value, then the pixels. Here that reading is done with the C library
// itself, on headers built from the pieces that make scanf-style reading
// differ from a plain parser, and the library's verdict, size and pixels must
// agree with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "lib_test_support.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

struct Verdict {
    bool image;   // coded as an image: the header read and within the container's sizes
    bool header;  // the header read, whatever the sides
    uint32_t width, height;
    size_t pixelsAt;
};

Verdict readWithTheCLibrary(const Bytes& file) {
    Verdict v{false, false, 0, 0, 0};
    if (file.empty()) return v;
#ifdef _WIN32
    FILE* f = nullptr;  // never reached: see expectSameVerdict
    (void)file;
    return v;
#else
    FILE* f = fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
#endif
    unsigned width = 0, height = 0, maxval = 0;
    const bool header = fgetc(f) == 'P' && fgetc(f) == '6' && fgetc(f) == '\n' &&
                        fscanf(f, "%u%u", &width, &height) == 2 && fscanf(f, "%u", &maxval) == 1;
    if (header) fgetc(f);
    const size_t pixelsAt = size_t(ftell(f));
    fclose(f);
    const uint64_t samples = uint64_t(width) * height;
    if (!header || maxval != 255 || width == 0 || height == 0 || file.size() - pixelsAt < 3 * samples)
        return v;
    const bool fits = width <= 65535 && height <= 65535 && samples <= (uint64_t(1) << 31) - 1;
    return {fits, true, width, height, pixelsAt};
}

void expectSameVerdict(const Bytes& file) {
#ifdef _WIN32
    GTEST_SKIP() << "the reading to agree with is the GNU C library's; the Windows C runtime's scanf differs";
#endif
    const Verdict expected = readWithTheCLibrary(file);
    const std::string shown(file.begin(), file.begin() + long(std::min<size_t>(file.size(), 48)));
    ppmc_ppm_header header;
    const ppmc_status status = ppmc_ppm_info(file.data(), file.size(), &header);
    if (expected.header) {
        EXPECT_EQ(status, PPMC_OK) << shown;
        EXPECT_EQ(header.width, expected.width) << shown;
        EXPECT_EQ(header.height, expected.height) << shown;
        EXPECT_EQ(header.pixel_offset, expected.pixelsAt) << shown;
    } else {
        EXPECT_NE(status, PPMC_OK) << shown;
        EXPECT_TRUE(header.width == 0 && header.height == 0 && header.pixel_offset == 0) << shown;
    }
    const Encoded container = encodeFile(file, 0);
    ASSERT_EQ(container.status, PPMC_OK);
    const Content content = decode(container.bytes);
    ASSERT_EQ(content.status, PPMC_OK);
    if (!expected.image) {
        EXPECT_EQ(content.kind, PPMC_KIND_BYTES) << shown;
        return;
    }
    ASSERT_EQ(content.kind, PPMC_KIND_IMAGE) << shown;
    EXPECT_EQ(content.width, expected.width) << shown;
    EXPECT_EQ(content.height, expected.height) << shown;
    EXPECT_TRUE(content.bytes.size() == 3 * size_t(expected.width) * expected.height &&
                memcmp(content.bytes.data(), &file[expected.pixelsAt], content.bytes.size()) == 0)
        << shown;
}

Bytes pixelBytes(size_t count) {
    Bytes p(count);
    for (size_t i = 0; i < count; i++) p[i] = uint8_t(i * 29 + 3);
    return p;
}

TEST(FsePpmHeader, HandWrittenHeaders) {
    using namespace std::string_literals;
    for (const std::string& header : {
             "P6\n3 2\n255\n"s,
             "P6\n+3 +2\n+255\n"s,
             "P6\n\v3\f2\r255\t"s,
             "P6\n3 2\n0255\n"s,
             "P6\n3 2\n255x"s,
             "P6\n3 2\n255"s,
             "P6 3 2\n255\n"s,
             "P6\r\n3 2\n255\n"s,
             "P5\n3 2\n255\n"s,
             "P6\n#c\n3 2\n255\n"s,
             "P6\n-3 2\n255\n"s,
             "P6\n0x3 2\n255\n"s,
             "P6\n3 2\n254\n"s,
             "P6\n3 2\n256\n"s,
             "P6\n3 2 255\n"s,
             "P6\n3\n2\n255\n"s,
             "P6\n 3 \t2\n\n255 "s,
             "P6\n3 2\n-4294967041\n"s,
             "P6\n4294967299 2\n255\n"s,
             "P6\n-18446744073709551615 2\n255\n"s,
             "P6\n18446744073709551617 2\n255\n"s,
             "P6\n3 2\n+-255\n"s,
             "P6\n3 2\n- 255\n"s,
             "P6\n3 2\n25 5\n"s,
             // Digits past 64 bits saturate; what they held before is no number.
             "P6\n18446744090889420830 2\n255\n"s,
             "P6\n3 2\n18446744090889423350\n"s,
             "P6\n3\0002\n255\n"s,
             "P6\n\2403 2\n255\n"s,
             "P6\n"s,
             "P6"s,
             ""s,
         }) {
        // Pixels for a 3 x 2 image, one byte short, and a byte too many.
        for (size_t count : {17, 18, 19}) expectSameVerdict(ppmFile(header, pixelBytes(count)));
    }
}

// Headers assembled from every kind of piece in turn: white space, signs,
// numbers that wrap or saturate in 32 and 64 bits, and bytes that end a
// number; each with the exact pixels and with one byte too few.
TEST(FsePpmHeader, GeneratedHeaders) {
    const char* spaces[] = {"", " ", "\n", "\t\v", "\f\r ", "#"};
    const char* numbers[] = {"1",
                             "2",
                             "+2",
                             "-0",
                             "007",
                             "4294967297",
                             "-4294967295",
                             "18446744073709551616",
                             "-18446744073709551615",
                             "99999999999999999999999",
                             "18446744090889420830"};
    const char* maxvals[] = {
        "255", "+255", "000255", "-4294967041", "18446744069414584575", "18446744090889423350", "511", "25"};
    const char* enders[] = {"\n", " ", "x", "\xff", ""};
    uint32_t s = 1;
    auto pick = [&s](size_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 16) % n;
    };
    for (int round = 0; round < 1500; round++) {
        const std::string width = numbers[pick(std::size(numbers))];
        const std::string height = numbers[pick(std::size(numbers))];
        std::string header = std::string("P6\n") + spaces[pick(std::size(spaces))] + width +
                             spaces[pick(std::size(spaces))] + height + spaces[pick(std::size(spaces))] +
                             maxvals[pick(std::size(maxvals))] + enders[pick(std::size(enders))];
        const Verdict probe = readWithTheCLibrary(ppmFile(header, pixelBytes(3 * 7 * 7)));
        size_t pixels = probe.image ? 3 * size_t(probe.width) * probe.height : 3 * 7 * 7;
        for (size_t count : {pixels, pixels - 1}) expectSameVerdict(ppmFile(header, pixelBytes(count)));
    }
}

}  // namespace
