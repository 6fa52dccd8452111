// Every corpus image against its golden container: encoding gives the same
// bytes and decoding the golden container gives the image back, on every
// kernel path. Needs the shared corpus beside the checkout; one test per
// image and path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "image_codec.h"
#include "kernel_select.h"
#include "mixer_probes.h"

namespace {

namespace fs = std::filesystem;
using cm::KernelPath;
using cm::limitKernelPath;

const fs::path CORPUS = fs::path(SHARED_DIR) / "corpus";
const fs::path GOLDEN = fs::path(SHARED_DIR) / "cm-golden";

std::vector<std::string> corpusImages() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(CORPUS, ec))
        if (entry.path().extension() == ".ppm" && fs::exists(GOLDEN / (entry.path().stem().string() + ".cm")))
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The per-image tests below are made from what is on disk; this one checks
// that every image the golden manifest names is among them, so a missing or
// misnamed file cannot shrink the list unnoticed.
TEST(Corpus, EveryManifestImageIsTested) {
    std::ifstream manifest(GOLDEN / "MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "shared golden containers not found at " << GOLDEN;
    const std::vector<std::string> tested = corpusImages();
    std::string line;
    std::getline(manifest, line);  // column names
    size_t listed = 0;
    while (std::getline(manifest, line)) {
        const std::string name = line.substr(0, line.find('\t'));
        EXPECT_NE(std::find(tested.begin(), tested.end(), name), tested.end()) << name;
        listed++;
    }
    EXPECT_GT(listed, 0u);
    EXPECT_EQ(tested.size(), listed);
}

struct CorpusImage : ::testing::TestWithParam<std::tuple<std::string, KernelPath>> {
    void SetUp() override {
        const KernelPath path = std::get<1>(GetParam());
        if (!pathAvailable(path)) GTEST_SKIP() << "processor without the " << pathName(path) << " path";
        limitKernelPath(path);
    }
    void TearDown() override { limitKernelPath(KernelPath::AVX512); }
};

TEST_P(CorpusImage, MatchesItsGoldenContainer) {
    const std::string name = std::get<0>(GetParam());
    TestImage image;
    ASSERT_TRUE(loadPpm((CORPUS / (name + ".ppm")).string(), image));
    const std::vector<uint8_t> expected = readFile((GOLDEN / (name + ".cm")).string());
    EXPECT_EQ(encodeContainer(image), expected);
    TestImage decoded;
    ASSERT_TRUE(decodeContainer(expected, decoded));
    EXPECT_EQ(decoded.pixels, image.pixels);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusImage);
INSTANTIATE_TEST_SUITE_P(Shared, CorpusImage,
                         ::testing::Combine(::testing::ValuesIn(corpusImages()),
                                            ::testing::ValuesIn(allPaths())),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, KernelPath>>& info) {
                             std::string s = std::get<0>(info.param);
                             std::replace_if(
                                 s.begin(), s.end(), [](char c) { return !isalnum(uint8_t(c)); }, '_');
                             return s + "_" + pathName(std::get<1>(info.param));
                         });

}  // namespace
