// The whole codec in process: identical containers from the AVX2 and portable
// paths, and the programs' checked write failing on a full device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "codec.h"
#include "common/whole_file.h"
#include "cpu_features.h"
#include "kernel_path.h"
#include "test_support.h"

namespace {

using namespace fsecodec;

Bytes runDirection(const Bytes& input, bool compress, bool astro) {
    OutputBuffer out{};
    if (compress) {
        EXPECT_EQ(compress_file(input.data(), input.size(), astro, 1, &out), Code::OK);
    } else {
        Decoded decoded;
        EXPECT_EQ(
            decompress_file(input.data(), input.size(), DecodeLimits{}, ImageOutput::PPM_FILE, 1, &decoded),
            Code::OK);
        out = decoded.bytes;
    }
    Bytes data(out.bytes, out.bytes + out.size);
    releaseOutput(&out);
    return data;
}

// A smooth gradient with noise: residuals of every size, wide planes, and
// widths that leave vector tails.
PpmImage texturedImage(uint32_t w, uint32_t h) {
    PpmImage image = randomImage(w, h, 3);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                uint8_t& v = image.pixels[(size_t(y) * w + x) * 3 + c];
                v = uint8_t((x * (c + 1) + y * 2) + (v % 9) + ((x * y) % 97 == 0 ? v : 0));
            }
    return image;
}

// The path comparisons below only mean something if the limit really selects
// the path: the portable limit must turn AVX2 off, and the AVX2 limit must
// give back whatever the processor has.
TEST(Pipeline, KernelPathLimitCapsTheProcessorsBest) {
    const KernelPath best =
        platform::cpuFeatures() & platform::CPU_AVX2 ? KernelPath::AVX2 : KernelPath::PORTABLE;
    limitKernelPath(KernelPath::PORTABLE);
    EXPECT_EQ(activeKernelPath(), KernelPath::PORTABLE);
    limitKernelPath(KernelPath::AVX2);
    EXPECT_EQ(activeKernelPath(), best);
}

TEST(Pipeline, BothPathsWriteTheSameContainer) {
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{131, 77}, {16, 16}, {1, 50}}) {
        Bytes ppm = ppmFile(texturedImage(w, h));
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

// The programs write what the codec made with their checked write; on a full
// device it must fail with the system's reason, so that no run reports a
// lost output as success.
TEST(PipelineTest, WritesToAFullDeviceFail) {
    const Bytes container = runDirection(ppmFile(randomImage(300, 300, 1)), true, false);
    for (const Bytes& output : {container, runDirection(container, false, false)}) {
        const int out = open("/dev/full", O_WRONLY);
        ASSERT_GE(out, 0);
        errno = 0;
        EXPECT_FALSE(programs::writeAll(out, output.data(), output.size()));
        EXPECT_EQ(errno, ENOSPC);
        close(out);
    }
}

}  // namespace
