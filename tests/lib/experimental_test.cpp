// The experimental calls: the CM kernel path's name, and the limit that
// benchmarks set on it, which changes the path and never the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#define PPMC_EXPERIMENTAL
#include "ppmcodecs/ppmcodecs.h"
#include "test_ppm.h"

namespace {

const char* const PATHS[] = {"avx512", "avx2", "vec128", "portable"};

Bytes cmEncode(const Bytes& pixels, uint32_t width, uint32_t height) {
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_encode_image(pixels.data(), 0, width, height, &out, &size), PPMC_OK);
    Bytes bytes(out, out + size);
    ppmc_free(out);
    return bytes;
}

TEST(Experimental, KernelPathLimitChangesThePathNotTheBytes) {
    const std::string best = ppmc_cm_kernel_path();
    ASSERT_NE(std::find(std::begin(PATHS), std::end(PATHS), best), std::end(PATHS)) << best;
    const Bytes pixels = noisePixels(23, 17, 5);
    const Bytes expected = cmEncode(pixels, 23, 17);
    bool below = false;  // paths below the best one run when asked for
    for (const char* path : PATHS) {
        below = below || best == path;
        ASSERT_EQ(ppmc_cm_limit_kernel_path(path), PPMC_OK) << path;
        EXPECT_EQ(ppmc_cm_kernel_path(), below ? std::string(path) : best);
        EXPECT_EQ(cmEncode(pixels, 23, 17), expected) << ppmc_cm_kernel_path();
    }
    EXPECT_EQ(ppmc_cm_limit_kernel_path("avx512"), PPMC_OK);
    EXPECT_EQ(ppmc_cm_kernel_path(), best);
}

TEST(Experimental, UnknownKernelPathLeavesTheLimit) {
    const std::string before = ppmc_cm_kernel_path();
    for (const char* name : {"", "AVX2", "sse2", "portable "})
        EXPECT_EQ(ppmc_cm_limit_kernel_path(name), PPMC_INVALID_ARGUMENT) << name;
    EXPECT_EQ(ppmc_cm_limit_kernel_path(nullptr), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_cm_kernel_path(), before);
}

}  // namespace
