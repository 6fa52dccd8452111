// Encode -> decode round trips of generated images that reach every edge
// rule and rate-shift row, with identical streams on every kernel path.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "image_codec.h"
#include "kernel_select.h"
#include "mixer_probes.h"

using cm::KernelPath;
using cm::limitKernelPath;

namespace {

enum class Pattern { Constant, Noise, Gradient, ZeroGreenRatio, Smooth };

struct Shape {
    const char* name;
    uint32_t width, height;
    Pattern pattern;
};

// Pixels are row-major with three interleaved bytes each, and the generator seed depends only on
// the shape's size, so each shape gives the same image on every run and path.
TestImage generate(const Shape& s) {
    TestImage img;
    img.width = s.width;
    img.height = s.height;
    img.pixels.resize(size_t(s.width) * 3 * s.height);
    std::mt19937 rng(s.width * 7919u + s.height);
    for (uint32_t y = 0; y < s.height; y++)
        for (uint32_t x = 0; x < s.width; x++)
            for (uint32_t c = 0; c < 3; c++) {
                uint8_t& v = img.pixels[(size_t(y) * s.width + x) * 3 + c];
                switch (s.pattern) {
                    case Pattern::Constant:
                        v = 200;
                        break;
                    case Pattern::Noise:
                        v = uint8_t(rng());
                        break;
                    case Pattern::Gradient:
                        v = uint8_t(3 * x + 5 * y + 60 * c);
                        break;
                    // G (channel 2) is 0 where the ratio slots divide; R and B vary.
                    case Pattern::ZeroGreenRatio:
                        // G is 0 where x+y is a multiple of 3 and 9 elsewhere, while R and B draw
                        // from 100..163.
                        v = c == 2 ? uint8_t((x + y) % 3 == 0 ? 0 : 9) : uint8_t(rng() % 64 + 100);
                        break;
                    case Pattern::Smooth:
                        // The unsigned arithmetic wraps when (x*y)%40 is below 20, but converting
                        // to uint8 keeps the intended value, which lies in 108..151.
                        v = uint8_t(128 + (x * y) % 40 - 20 + int(rng() % 5));
                        break;
                }
            }
    return img;
}

const Shape SHAPES[] = {
    {"1x1", 1, 1, Pattern::Noise},
    {"1x9_column", 1, 9, Pattern::Gradient},
    {"9x1_row", 9, 1, Pattern::Noise},
    {"4x12", 4, 12, Pattern::Smooth},
    {"5x12", 5, 12, Pattern::Noise},
    {"6x12", 6, 12, Pattern::Gradient},
    {"70x10", 70, 10, Pattern::Smooth},
    {"3x81_rows", 3, 81, Pattern::Noise},
    {"2x700_rows", 2, 700, Pattern::Smooth},
    {"7x9_constant", 7, 9, Pattern::Constant},
    {"16x16_zero_green", 16, 16, Pattern::ZeroGreenRatio},
    {"33x20_noise", 33, 20, Pattern::Noise},
};

TEST(RoundTrip, GeneratedImagesOnEveryKernelPath) {
    // Absent paths are only reported; the test still runs on every path the processor has.
    for (KernelPath path : allPaths())
        if (!pathAvailable(path))
            printf("[  SKIPPED ] processor without the %s path\n", pathName(path).c_str());
    for (const Shape& s : SHAPES) {
        const TestImage img = generate(s);
        // The portable stream is the reference that every available path must reproduce byte for
        // byte.
        limitKernelPath(KernelPath::PORTABLE);
        const std::vector<uint8_t> portable = encodeContainer(img);
        for (KernelPath path : availablePaths()) {
            limitKernelPath(path);
            EXPECT_EQ(encodeContainer(img), portable) << s.name << " on " << pathName(path);
            TestImage decoded;
            // The portable stream is decoded under each path's limit, so each decoder must restore
            // the original pixels.
            ASSERT_TRUE(decodeContainer(portable, decoded)) << s.name << " on " << pathName(path);
            EXPECT_EQ(decoded.pixels, img.pixels) << s.name << " on " << pathName(path);
        }
        // Lifts the limit after every shape, so later shapes and tests start with no path
        // restriction.
        limitKernelPath(KernelPath::AVX512);
    }
}

}  // namespace
