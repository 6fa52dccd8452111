// Byte-exact containers of the bundled golden images and the golden trace, on
// every kernel path, and the containers' decoding back to the exact pixels.
#include <gtest/gtest.h>

#include <string>

#include "image_codec.h"
#include "kernel_select.h"
#include "mixer_probes.h"

using cm::KernelPath;
using cm::limitKernelPath;

namespace {

const char* const GOLDEN_IMAGES[] = {
    "example9x9",
    "px_DJI-FC6310-16bit_srgb8_v4_krita",
    "w64_phu1or_alfann24_srgb8",
};

struct GoldenTest : ::testing::TestWithParam<KernelPath> {
    void SetUp() override {
        if (!pathAvailable(GetParam()))
            GTEST_SKIP() << "processor without the " << pathName(GetParam()) << " path";
        limitKernelPath(GetParam());
    }
    void TearDown() override { limitKernelPath(KernelPath::AVX512); }
};

TEST_P(GoldenTest, EncodesToTheGoldenContainerAndBack) {
    for (const char* name : GOLDEN_IMAGES) {
        const std::string base = std::string(TEST_DATA_DIR) + "/cm-golden/" + name;
        TestImage image;
        ASSERT_TRUE(loadPpm(base + ".ppm", image)) << name;
        const std::vector<uint8_t> golden = readFile(base + ".cm");
        ASSERT_FALSE(golden.empty()) << name;
        EXPECT_EQ(encodeContainer(image), golden) << name;
        TestImage decoded;
        ASSERT_TRUE(decodeContainer(golden, decoded)) << name;
        EXPECT_EQ(decoded.width, image.width);
        EXPECT_EQ(decoded.height, image.height);
        EXPECT_EQ(decoded.pixels, image.pixels) << name;
    }
}

// The probability of every bit, with the context it was coded in, as cmtrace
// prints it: a path that differs shows where it parts.
TEST_P(GoldenTest, TracesTheGoldenTrace) {
    const std::string base = std::string(TEST_DATA_DIR) + "/cm-golden/example9x9";
    TestImage image;
    ASSERT_TRUE(loadPpm(base + ".ppm", image));
    const std::vector<uint8_t> golden = readFile(base + ".trace");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(traceOnPath(GetParam(), image.pixels.data(), image.width, image.height),
              std::string(golden.begin(), golden.end()));
}

INSTANTIATE_TEST_SUITE_P(KernelPaths, GoldenTest, ::testing::ValuesIn(allPaths()),
                         [](const ::testing::TestParamInfo<KernelPath>& info) {
                             return pathName(info.param);
                         });

}  // namespace
