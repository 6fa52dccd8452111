// The whole codec in process on every kernel path: each path writes the
// portable path's containers and the golden ones, and restores them, whole or
// in bands on two threads.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "codec.h"
#include "cpu_features.h"
#include "golden_manifest.h"
#include "kernel_paths.h"
#include "test_files.h"
#include "test_ppm.h"

namespace {

using namespace fsecodec;

Bytes compressed(const Bytes& ppm, bool astro, unsigned threads) {
    OutputBuffer out{};
    EXPECT_EQ(compress_file(ppm.data(), ppm.size(), astro, threads, &out), Code::OK);
    Bytes bytes(out.bytes, out.bytes + out.size);
    releaseOutput(&out);
    return bytes;
}

Bytes decompressed(const Bytes& container, unsigned threads) {
    Decoded decoded{};
    EXPECT_EQ(decompress_file(container.data(), container.size(), DecodeLimits{}, ImageOutput::PPM_FILE,
                              threads, &decoded),
              Code::OK);
    Bytes bytes(decoded.bytes.bytes, decoded.bytes.bytes + decoded.bytes.size);
    releaseOutput(&decoded.bytes);
    return bytes;
}

// A smooth gradient with noise: residuals of every size, wide planes, and
// widths that leave vector tails.
PpmImage texturedImage(uint32_t w, uint32_t h) {
    PpmImage image{w, h, noisePixels(w, h, 3)};
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                uint8_t& v = image.pixels[(size_t(y) * w + x) * 3 + c];
                v = uint8_t((x * (c + 1) + y * 2) + (v % 9) + ((x * y) % 97 == 0 ? v : 0));
            }
    return image;
}

// The comparisons below only mean something if the limit really selects the
// path: each limit gives its own path where the processor has it, and the
// best one below it where not.
TEST(KernelPaths, LimitSelectsThePath) {
    const uint32_t features = platform::cpuFeatures();
    const KernelPath vec128 = features & platform::CPU_VECTOR128 ? KernelPath::VEC128 : KernelPath::PORTABLE;
    const KernelPath avx2 = features & platform::CPU_AVX2 ? KernelPath::AVX2 : vec128;
    EXPECT_EQ(kernelPathUnder(KernelPath::PORTABLE), KernelPath::PORTABLE);
    EXPECT_EQ(kernelPathUnder(KernelPath::VEC128), vec128);
    EXPECT_EQ(kernelPathUnder(KernelPath::AVX2), avx2);
#if defined(__x86_64__) || defined(__aarch64__) || defined(__wasm_simd128__)
    EXPECT_EQ(vec128, KernelPath::VEC128) << "the 128-bit path is built for this target";
#endif
}

// Shapes around the vectors' widths and the row groups, one large enough to
// be coded in bands on two threads.
TEST(KernelPaths, EveryPathWritesTheSameContainerAndRestoresIt) {
    const std::pair<uint32_t, uint32_t> shapes[] = {{131, 77}, {16, 16}, {1, 50}, {33, 9}, {1031, 1021}};
    for (auto [w, h] : shapes) {
        const Bytes ppm = ppmFile(texturedImage(w, h));
        const unsigned threads = uint64_t(w) * h >= MIN_PARALLEL_SAMPLES ? 2 : 1;
        for (bool astro : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " astro " + std::to_string(astro));
            limitKernelPath(KernelPath::PORTABLE);
            const Bytes container = compressed(ppm, astro, threads);
            forEachPath([&] {
                EXPECT_EQ(compressed(ppm, astro, threads), container);
                EXPECT_EQ(decompressed(container, threads), ppm);
            });
        }
    }
}

// Containers written by the FSE library itself, listed in goldenDir's
// MANIFEST.tsv with their source images in sourceDir: every path writes them
// byte for byte from their sources and restores the sources. Returns how many
// containers were found.
int checkGoldenOnEveryPath(const std::string& goldenDir, const std::string& sourceDir) {
    int checked = 0;
    for (const GoldenEntry& e : goldenManifest(goldenDir + "/MANIFEST.tsv")) {
        const std::string& name = e.name;
        const bool astro = e.mode == "astro";
        const Bytes golden = readFile(goldenDir + "/" + name + (astro ? ".astro.fsc" : ".fsc"));
        const Bytes ppm = readFile(sourceDir + "/" + name + ".ppm");
        if (golden.empty() || ppm.empty()) continue;
        SCOPED_TRACE(name + " " + e.mode);
        forEachPath([&] {
            EXPECT_EQ(compressed(ppm, astro, 1), golden);
            EXPECT_EQ(decompressed(golden, 1), ppm);
        });
        checked++;
    }
    return checked;
}

TEST(KernelPaths, GoldenContainersOnEveryPath) {
    const std::string dir = std::string(TEST_DATA_DIR) + "/fsecodec-golden";
    EXPECT_EQ(checkGoldenOnEveryPath(dir, dir), 4);
}

#ifdef SHARED_DIR
TEST(KernelPaths, SharedGoldenContainersOnEveryPath) {
    const std::string dir = std::string(SHARED_DIR) + "/fsecodec-golden";
    if (readFile(dir + "/MANIFEST.tsv").empty())
        GTEST_SKIP() << "shared golden containers not found at " << dir;
    EXPECT_GT(checkGoldenOnEveryPath(dir, std::string(SHARED_DIR) + "/corpus"), 0);
}
#endif

}  // namespace
