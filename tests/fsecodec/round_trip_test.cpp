// Round trips through the real program in both modes: every corpus image and
// generated images that reach the edge rules of the format.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>

#include "test_support.h"

namespace {

struct Trip {
    Bytes container;
    Bytes restored;
};

// Compresses from a folder whose name sets the mode, then restores.
Trip roundTrip(const std::string& name, const Bytes& ppm, bool astro) {
    TempDir dir(astro ? "fsecodec-astro" : "fsecodec-plain");
    std::string in = dir.file(name);
    writeFile(in, ppm);
    RunResult c = runProgram(FSECODEC_BIN, {"c", in, in + ".fsc"});
    EXPECT_EQ(c.status, 0) << name << c.err;
    RunResult d = runProgram(FSECODEC_BIN, {"d", in + ".fsc", in + ".out"});
    EXPECT_EQ(d.status, 0) << name << d.err;
    return {readFile(in + ".fsc"), readFile(in + ".out")};
}

TEST(RoundTrip, EveryCorpusImageInBothModes) {
    std::string corpus = std::string(SHARED_DIR) + "/corpus";
    DIR* d = opendir(corpus.c_str());
    if (d == nullptr) GTEST_SKIP() << "shared corpus not found at " << corpus;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.substr(n.size() - 4) == ".ppm") names.push_back(n);
    }
    closedir(d);
    ASSERT_FALSE(names.empty());
    for (const auto& n : names) {
        Bytes ppm = readFile(corpus + "/" + n);
        for (bool astro : {false, true}) {
            // A neutral file name: "astronaut" itself would select astro mode.
            Trip t = roundTrip("img.ppm", ppm, astro);
            EXPECT_EQ(t.restored, ppm) << n << " astro " << astro;
            EXPECT_EQ(t.container[4] & 1, astro ? 1 : 0) << n;
        }
    }
}

PpmImage constantImage(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    PpmImage image{w, h, Bytes(size_t(w) * h * 3)};
    for (size_t i = 0; i < size_t(w) * h; i++)
        image.pixels[3 * i] = r, image.pixels[3 * i + 1] = g, image.pixels[3 * i + 2] = b;
    return image;
}

// Grey ramp along each row with the given step: the residuals of plane 0
// equal the step, while planes 1 and 2 stay zero.
PpmImage rampImage(uint32_t w, uint32_t h, int step) {
    PpmImage image{w, h, Bytes(size_t(w) * h * 3)};
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint8_t v = uint8_t((x % 2) * step);
            for (int c = 0; c < 3; c++) image.pixels[(size_t(y) * w + x) * 3 + c] = v;
        }
    return image;
}

struct Generated {
    const char* what;
    PpmImage image;
    // Expected flag byte in normal mode, or -1 to skip.
    int normalFlags;
};

TEST(RoundTrip, GeneratedImagesReachingTheEdgeRules) {
    const Generated cases[] = {
        {"1x1", randomImage(1, 1, 1), -1},
        {"1x1 bright", constantImage(1, 1, 200, 200, 200), 0x02},
        {"1xN", randomImage(1, 77, 2), -1},
        {"Nx1", randomImage(93, 1, 3), -1},
        {"top-left luma 128", constantImage(9, 9, 128, 128, 128), 0x02},
        {"top-left luma 127", constantImage(9, 9, 127, 127, 127), 0x00},
        {"residuals up to 127", rampImage(40, 3, 127), 0x00},
        {"residuals reaching 128", rampImage(40, 3, 128), 0x02},
        {"constant", constantImage(300, 200, 90, 30, 60), 0x00},
        {"plane over 120000 bytes", randomImage(401, 300, 4), -1},
        {"noise", randomImage(256, 256, 5), -1},
        {"odd sizes", randomImage(37, 29, 6), -1},
    };
    for (const Generated& g : cases) {
        Bytes ppm = ppmFile(g.image);
        for (bool astro : {false, true}) {
            Trip t = roundTrip("img.ppm", ppm, astro);
            EXPECT_EQ(t.restored, ppm) << g.what << " astro " << astro;
            if (!astro && g.normalFlags >= 0) {
                EXPECT_EQ(t.container[4], g.normalFlags) << g.what;
            }
        }
    }
}

TEST(RoundTrip, ChunkKindsFollowTheContent) {
    // Black image: every plane is zero, so every chunk is a run.
    Trip black = roundTrip("k.ppm", ppmFile(constantImage(300, 200, 0, 0, 0)), false);
    auto chunks = containerChunks(black.container);
    ASSERT_EQ(chunks.size(), 3u);  // 60000 samples: one chunk per plane
    for (const auto& c : chunks) EXPECT_EQ(c.kind, 1);
    EXPECT_EQ(black.container.size(), 5u + 5u * chunks.size());

    // Grey image: only the top-left luma sample differs from zero, so the
    // colour-difference planes are runs.
    Trip grey = roundTrip("g.ppm", ppmFile(constantImage(300, 200, 90, 90, 90)), false);
    for (const auto& c : containerChunks(grey.container)) {
        if (c.plane > 0) {
            EXPECT_EQ(c.kind, 1);
        }
    }

    // More than 120000 plane bytes: three chunks per narrow plane, the last
    // one short; noise is not worth coding and is stored raw.
    Trip noise = roundTrip("n.ppm", ppmFile(randomImage(401, 300, 4)), false);
    chunks = containerChunks(noise.container);
    int raw = 0;
    for (const auto& c : chunks) raw += c.kind == 0;
    EXPECT_GT(raw, 0);
    int plane1 = int(
        std::count_if(chunks.begin(), chunks.end(), [](const ContainerChunk& c) { return c.plane == 1; }));
    EXPECT_EQ(plane1, (noise.container[4] & 0x04) ? 5 : 3);
}

}  // namespace
