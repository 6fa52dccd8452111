// Containers written with the FSE library itself: decoding gives the listed
// image, and compressing the source gives the same container byte for byte.
#include <gtest/gtest.h>

#include "golden_manifest.h"
#include "test_support.h"

namespace {

// Checks every manifest entry whose container and source image are in
// `goldenDir` / `sourceDir`; returns how many were checked.
int checkGolden(const std::string& goldenDir, const std::string& sourceDir) {
    TempDir plain("fsecodec-golden");
    TempDir astro("fsecodec-astro");
    int checked = 0;
    for (const GoldenEntry& e : goldenManifest(goldenDir + "/MANIFEST.tsv")) {
        bool isAstro = e.mode == "astro";
        std::string container = goldenDir + "/" + e.name + (isAstro ? ".astro.fsc" : ".fsc");
        std::string source = sourceDir + "/" + e.name + ".ppm";
        if (!fileExists(container) || !fileExists(source)) continue;
        SCOPED_TRACE(e.name + " " + e.mode);
        EXPECT_EQ(sha256Of(container), e.containerSha);

        std::string decoded = plain.file(e.name + "." + e.mode + ".ppm");
        EXPECT_EQ(runProgram(FSECODEC_BIN, {"d", container, decoded}).status, 0);
        EXPECT_EQ(sha256Of(decoded), e.decodedSha);

        // The copy's folder decides the mode.
        const TempDir& dir = isAstro ? astro : plain;
        std::string copy = dir.file(e.name + ".ppm");
        writeFile(copy, readFile(source));
        std::string packed = plain.file(e.name + "." + e.mode + ".fsc");
        EXPECT_EQ(runProgram(FSECODEC_BIN, {"c", copy, packed}).status, 0);
        EXPECT_EQ(sha256Of(packed), e.containerSha);
        checked++;
    }
    return checked;
}

TEST(Golden, BundledContainers) {
    std::string dir = std::string(TEST_DATA_DIR) + "/fsecodec-golden";
    EXPECT_EQ(checkGolden(dir, dir), 4);
}

TEST(Golden, SharedContainers) {
    std::string dir = std::string(SHARED_DIR) + "/fsecodec-golden";
    if (!fileExists(dir + "/MANIFEST.tsv")) GTEST_SKIP() << "shared golden containers not found at " << dir;
    EXPECT_EQ(checkGolden(dir, std::string(SHARED_DIR) + "/corpus"),
              int(goldenManifest(dir + "/MANIFEST.tsv").size()));
}

}  // namespace
