// Reading PPM images into planes, and everything that must travel in the
// pass-through form instead; writing planes back as PPM.
#include <gtest/gtest.h>

#include "codec.h"
#include "ppm_planes.h"
#include "test_support.h"

namespace {

using namespace fsecodec;

Bytes outputBytes(OutputBuffer* out) {
    Bytes data(out->bytes, out->bytes + out->size);
    releaseOutput(out);
    return data;
}

Bytes pixels(size_t count) {
    Bytes b(count);
    for (size_t i = 0; i < count; i++) b[i] = uint8_t(i * 13 + 1);
    return b;
}

TEST(PpmPlanes, ReadsImageWhateverTheHeaderLayout) {
    for (const char* header : {"P6\n3 2\n255\n", "P6\n3\n2\n255\n", "P6\n 3 \t2\n\n255 "}) {
        Bytes input = ppmFile(header, pixels(18));
        input.push_back(0x77);  // bytes after the pixels are never read
        PlaneBlock block{};
        PlaneImage image;
        ASSERT_EQ(read_ppm_planes(input.data(), input.size(), nullptr, &block, &image), PpmForm::IMAGE)
            << header;
        ASSERT_NE(image.plane[0], nullptr) << header;
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        for (int i = 0; i < 6; i++)
            for (int p = 0; p < 3; p++)
                EXPECT_EQ(image.plane[p][i], uint8_t(input[input.size() - 19 + 3 * i + p]));
        freePlaneBlock(&block);
    }
}

// Inputs that are not an 8-bit image the container can hold whole come out
// as five zero bytes followed by the input unchanged.
TEST(PpmPlanes, PassesThroughWhatItCannotHold) {
    for (const PassThroughFile& c : passThroughFiles()) {
        PlaneBlock block{};
        PlaneImage image;
        EXPECT_EQ(read_ppm_planes(c.file.data(), c.file.size(), nullptr, &block, &image),
                  PpmForm::PASS_THROUGH)
            << c.what;
        EXPECT_EQ(image.plane[0], nullptr) << c.what;
        freePlaneBlock(&block);
        OutputBuffer out{};
        EXPECT_EQ(compress_file(c.file.data(), c.file.size(), false, 1, &out), Code::OK) << c.what;
        EXPECT_EQ(outputBytes(&out), passThroughContainer(c.file)) << c.what;
    }
}

TEST(PpmPlanes, WritesLowBytesUnderCanonicalHeader) {
    uint16_t r[2] = {0x1FF, 7}, g[2] = {0xFF00, 8}, b[2] = {0x80, 9};
    PlaneImage image{2, 1, 65535, {r, g, b}};
    OutputBuffer out{};
    EXPECT_EQ(write_ppm_planes(&out, image), Code::OK);
    EXPECT_EQ(outputBytes(&out), ppmFile("P6\n2 1\n255\n", Bytes{0xFF, 0x00, 0x80, 7, 8, 9}));
}

}  // namespace
