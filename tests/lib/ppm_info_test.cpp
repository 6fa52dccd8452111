// ppmc_ppm_info: the status for each way a file fails to be a PPM image, the
// size and pixel offset of one that is, and agreement with the files both
// decoders write. Which headers are read is shown against the C library in
// fse_ppm_header_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ppmcodecs/ppmcodecs.h"
#include "test_ppm.h"

namespace {

// width and height are the expected results, and they are 0 for every status but PPMC_OK.
// pixelBytes is the number of bytes appended after the header.
struct Case {
    const char* what;
    std::string header;
    size_t pixelBytes;
    ppmc_status status;
    uint32_t width, height;
};

ppmc_status infoOf(const Bytes& file, ppmc_ppm_header* header) {
    return ppmc_ppm_info(file.data(), file.size(), header);
}

TEST(PpmInfo, StatusForEachKindOfFile) {
    using namespace std::string_literals;
    // A 3 x 2 image needs 3*3*2 = 18 pixel bytes: 17 is truncated, while 25 is accepted because
    // trailing bytes are ignored. 4294967295 x 1 needs 12884901885 bytes, which is countable, so 6
    // bytes is merely truncated. 4294967295 x 4294967295 x 3 exceeds 64 bits, so it is too large
    // instead. 65536 x 1 reads as OK, since this call reads the header and does not judge whether
    // the image fits a container.
    const Case cases[] = {
        {"the header both decoders write", "P6\n3 2\n255\n", 18, PPMC_OK, 3, 2},
        {"bytes after the pixels", "P6\n3 2\n255\n", 25, PPMC_OK, 3, 2},
        {"any white space, signs", "P6\n \t3\r\n+2 255 ", 18, PPMC_OK, 3, 2},
        {"a side past the fsecodec container's", "P6\n65536 1\n255\n", 3 * 65536, PPMC_OK, 65536, 1},
        {"one pixel byte short", "P6\n3 2\n255\n", 17, PPMC_PPM_TRUNCATED, 0, 0},
        {"nothing after the maximum value", "P6\n3 2\n255", 0, PPMC_PPM_TRUNCATED, 0, 0},
        {"a 4294967295 x 1 image in a few bytes", "P6\n4294967295 1\n255\n", 6, PPMC_PPM_TRUNCATED, 0, 0},
        {"pixels past any address space", "P6\n4294967295 4294967295\n255\n", 6, PPMC_IMAGE_TOO_LARGE, 0, 0},
        {"maximum value 65535", "P6\n3 2\n65535\n", 36, PPMC_PPM_UNSUPPORTED, 0, 0},
        {"maximum value 1", "P6\n3 2\n1\n", 18, PPMC_PPM_UNSUPPORTED, 0, 0},
        {"width 0", "P6\n0 2\n255\n", 18, PPMC_PPM_UNSUPPORTED, 0, 0},
        {"height 0", "P6\n3 0\n255\n", 18, PPMC_PPM_UNSUPPORTED, 0, 0},
        {"a comment", "P6\n# by hand\n3 2\n255\n", 18, PPMC_PPM_UNSUPPORTED, 0, 0},
        {"no maximum value", "P6\n3 2\n", 18, PPMC_PPM_UNSUPPORTED, 0, 0},
        {"separators cmenc takes, not white space", "P6\n3x2x255\n", 18, PPMC_PPM_UNSUPPORTED, 0, 0},
        {"only the magic", "P6\n", 0, PPMC_PPM_UNSUPPORTED, 0, 0},
        {"a space after P6", "P6 3 2\n255\n", 18, PPMC_NOT_PPM, 0, 0},
        {"a carriage return after P6", "P6\r\n3 2\n255\n", 18, PPMC_NOT_PPM, 0, 0},
        {"a grey-scale PPM", "P5\n3 2\n255\n", 6, PPMC_NOT_PPM, 0, 0},
        {"an ASCII PPM", "P3\n1 1\n255\n", 0, PPMC_NOT_PPM, 0, 0},
        {"two bytes", "P6", 0, PPMC_NOT_PPM, 0, 0},
        {"no bytes", "", 0, PPMC_NOT_PPM, 0, 0},
    };
    for (const Case& c : cases) {
        // The pixel value is irrelevant. On success the pixels start right after the header
        // string, so its length is the expected pixel_offset.
        const Bytes file = ppmFile(c.header, Bytes(c.pixelBytes, 0x5A));
        // The 7s show that a failing call zeroes every field rather than leaving them as they
        // were.
        ppmc_ppm_header header{7, 7, 7};
        EXPECT_EQ(infoOf(file, &header), c.status) << c.what;
        EXPECT_EQ(header.width, c.width) << c.what;
        EXPECT_EQ(header.height, c.height) << c.what;
        EXPECT_EQ(header.pixel_offset, c.status == PPMC_OK ? c.header.size() : 0) << c.what;
    }
}

TEST(PpmInfo, Arguments) {
    // 12 pixel bytes are exactly 3*2*2.
    const Bytes file = ppmFile(2, 2, Bytes(12, 1));
    EXPECT_EQ(ppmc_ppm_info(file.data(), file.size(), nullptr), PPMC_INVALID_ARGUMENT);
    ppmc_ppm_header header{7, 7, 7};
    // Null data with a nonzero size is rejected, and the header is still cleared.
    EXPECT_EQ(ppmc_ppm_info(nullptr, 3, &header), PPMC_INVALID_ARGUMENT);
    EXPECT_TRUE(header.width == 0 && header.height == 0 && header.pixel_offset == 0);
    // Null data with size 0 reads as an empty file, which gets the same NOT_PPM as the "no bytes"
    // case.
    EXPECT_EQ(ppmc_ppm_info(nullptr, 0, &header), PPMC_NOT_PPM);
}

TEST(PpmInfo, StatusesHaveTheirOwnTexts) {
    const ppmc_status statuses[] = {PPMC_NOT_PPM, PPMC_PPM_UNSUPPORTED, PPMC_PPM_TRUNCATED};
    for (ppmc_status status : statuses) {
        const std::string text = ppmc_status_text(status);
        // Each text must also differ from the one given for an unknown status.
        EXPECT_NE(text, ppmc_status_text(ppmc_status(-1))) << status;
        for (ppmc_status other : statuses) {
            if (other != status) {
                EXPECT_NE(text, ppmc_status_text(other));
            }
        }
        // A file that is no image is no damaged container.
        EXPECT_FALSE(ppmc_status_is_damage(status)) << status;
    }
}

// What the _file decoders write is read back with the size they decoded and
// the pixels right before the end, for sides up to the largest digits.
TEST(PpmInfo, ReadsWhatTheDecodersWrite) {
    const struct { uint32_t width, height; } sizes[] = {{1, 1}, {9, 10}, {100, 3}, {12345, 1}};
    for (const auto& size : sizes) {
        const Bytes pixels = noisePixels(size.width, size.height, size.width);
        uint8_t* container = nullptr;
        size_t containerSize = 0;
        ASSERT_EQ(ppmc_fse_encode_image(pixels.data(), 0, size.width, size.height, 0, 1, &container,
                                        &containerSize),
                  PPMC_OK);
        uint8_t* file = nullptr;
        size_t fileSize = 0;
        ASSERT_EQ(ppmc_fse_decode_file(container, containerSize, 0, 0, 1, &file, &fileSize), PPMC_OK);
        ppmc_ppm_header header{};
        EXPECT_EQ(ppmc_ppm_info(file, fileSize, &header), PPMC_OK);
        EXPECT_EQ(header.width, size.width);
        EXPECT_EQ(header.height, size.height);
        // The decoded file is the header followed by exactly the pixels, so the offset is the
        // header's length.
        EXPECT_EQ(header.pixel_offset, fileSize - pixels.size());
        EXPECT_EQ(memcmp(file + header.pixel_offset, pixels.data(), pixels.size()), 0);
        // cmdec writes the same header, and so does ppmc_ppm_write_header.
        EXPECT_EQ(std::string(file, file + header.pixel_offset), ppmHeader(size.width, size.height));
        uint8_t written[PPMC_PPM_HEADER_MAX_BYTES];
        size_t writtenSize = 0;
        ASSERT_EQ(ppmc_ppm_write_header(size.width, size.height, written, sizeof written, &writtenSize),
                  PPMC_OK);
        EXPECT_EQ(std::string(written, written + writtenSize), ppmHeader(size.width, size.height));
        ppmc_free(file);
        ppmc_free(container);
    }
}

// The longest header fits the documented room, exactly; a zero side or too
// little room writes nothing.
TEST(PpmInfo, WriteHeaderRoomAndArguments) {
    // One spare byte lets the first call test an exact fit at PPMC_PPM_HEADER_MAX_BYTES. The
    // longest header is "P6\n" + 10 digits + space + 10 digits + "\n255\n", which is 29 bytes.
    uint8_t out[PPMC_PPM_HEADER_MAX_BYTES + 1];
    size_t size = 0;
    ASSERT_EQ(ppmc_ppm_write_header(UINT32_MAX, UINT32_MAX, out, PPMC_PPM_HEADER_MAX_BYTES, &size), PPMC_OK);
    EXPECT_EQ(size, size_t(PPMC_PPM_HEADER_MAX_BYTES));
    EXPECT_EQ(std::string(out, out + size), "P6\n4294967295 4294967295\n255\n");
    const struct {
        uint32_t width, height;
        size_t capacity;
    } bad[] = {{0, 1, sizeof out}, {1, 0, sizeof out}, {10, 10, 12}, {1, 1, 0}};
    for (const auto& b : bad) {
        // Preset to 7 so the test sees that a rejected call sets the size to 0.
        size = 7;
        EXPECT_EQ(ppmc_ppm_write_header(b.width, b.height, out, b.capacity, &size), PPMC_INVALID_ARGUMENT);
        EXPECT_EQ(size, 0u);
    }
    // A null size output is rejected even when the room suffices.
    EXPECT_EQ(ppmc_ppm_write_header(1, 1, out, sizeof out, nullptr), PPMC_INVALID_ARGUMENT);
}

}  // namespace
