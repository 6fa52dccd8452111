// The whole codec in process: identical containers from the AVX2 and portable
// paths, and failing writes of the program that end the run with status 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "codec.h"
#include "kernel_path.h"
#include "program_io.h"
#include "test_support.h"

namespace {

using namespace fsecodec;

Bytes runDirection(const Bytes& input, bool compress, bool astro) {
    OutputBuffer out{};
    if (compress) {
        EXPECT_EQ(compress_file(input.data(), input.size(), astro, &out), PPMC_OK);
    } else {
        Decoded decoded;
        EXPECT_EQ(
            decompress_file(input.data(), input.size(), DecodeLimits{}, ImageOutput::PPM_FILE, &decoded),
            PPMC_OK);
        out = decoded.bytes;
    }
    Bytes data(out.bytes, out.bytes + out.size);
    releaseOutput(&out);
    return data;
}

// A smooth gradient with noise: residuals of every size, wide planes, and
// widths that leave vector tails.
RgbImage texturedImage(uint32_t w, uint32_t h) {
    RgbImage image = randomImage(w, h, 3);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                uint8_t& v = image.rgb[(size_t(y) * w + x) * 3 + c];
                v = uint8_t((x * (c + 1) + y * 2) + (v % 9) + ((x * y) % 97 == 0 ? v : 0));
            }
    return image;
}

// The path comparisons below only mean something if the limit really selects
// the path: the portable limit must turn AVX2 off, and the AVX2 limit must
// give back whatever the processor has.
TEST(Pipeline, KernelPathLimitCapsTheProcessorsBest) {
    __builtin_cpu_init();
    const KernelPath best = __builtin_cpu_supports("avx2") ? KernelPath::AVX2 : KernelPath::PORTABLE;
    limitKernelPath(KernelPath::PORTABLE);
    EXPECT_EQ(activeKernelPath(), KernelPath::PORTABLE);
    limitKernelPath(KernelPath::AVX2);
    EXPECT_EQ(activeKernelPath(), best);
}

TEST(Pipeline, BothPathsWriteTheSameContainer) {
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{131, 77}, {16, 16}, {1, 50}}) {
        Bytes ppm = ppmBytes(texturedImage(w, h));
        for (bool astro : {false, true}) {
            limitKernelPath(KernelPath::AVX2);
            Bytes vectorContainer = runDirection(ppm, true, astro);
            limitKernelPath(KernelPath::PORTABLE);
            Bytes portableContainer = runDirection(ppm, true, astro);
            EXPECT_EQ(vectorContainer, portableContainer) << w << "x" << h << " astro " << astro;
            EXPECT_EQ(runDirection(portableContainer, false, false), ppm);
            limitKernelPath(KernelPath::AVX2);
            EXPECT_EQ(runDirection(portableContainer, false, false), ppm);
        }
    }
}

// The program writes what the codec made with its checked writes; on a full
// device the run must end with status 1 and the system's reason.
void writeToFullDevice(bool compress) {
    Bytes container = runDirection(ppmBytes(randomImage(300, 300, 1)), true, false);
    Bytes output = compress ? container : runDirection(container, false, false);
    int out = open("/dev/full", O_WRONLY);
    writeOutput(out, output.data(), output.size());
    if (close(out) != 0) exit(2);  // reached the end believing the writes had worked
    exit(0);
}

TEST(PipelineDeathTest, WritesToAFullDeviceFail) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(writeToFullDevice(true), testing::ExitedWithCode(1),
                "cant write output: No space left on device");
    EXPECT_EXIT(writeToFullDevice(false), testing::ExitedWithCode(1),
                "cant write output: No space left on device");
}

}  // namespace
