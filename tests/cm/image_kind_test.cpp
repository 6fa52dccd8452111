// cmenc/cmdec on accepted images: the container header, byte-exact agreement
// with the reference containers, and the restored PPM.
#include <dirent.h>
#include <gtest/gtest.h>

#include <random>

#include "run_program.h"
#include "test_ppm.h"

namespace {

// A smooth picture with some noise, so the model has something to learn.
Bytes imagePixels(uint32_t width, uint32_t height, uint32_t seed) {
    // The channels ramp with x, y and x + y, plus a little noise. The uint8_t casts wrap values
    // above 255, for example 254 + 7 = 261 becomes 5.
    std::mt19937 rng(seed);
    Bytes pixels;
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            // Divides by width and height, so callers pass sides of at least 1.
            pixels.push_back(uint8_t(x * 255 / width + rng() % 8));
            pixels.push_back(uint8_t(y * 255 / height + rng() % 8));
            pixels.push_back(uint8_t((x + y) * 2 + rng() % 4));
        }
    return pixels;
}

struct Coded {
    Bytes container;
    Bytes restored;
};

// Encodes input, decodes the container, and checks both runs succeeded
// silently.
Coded roundTrip(const std::string& dir, const Bytes& input) {
    // Every call overwrites the same three files in dir.
    writeFile(dir + "in.ppm", input);
    const RunResult enc = runProgram(CMENC, {dir + "in.ppm", dir + "out.cm"});
    EXPECT_EQ(enc.status, 0);
    EXPECT_EQ(enc.printed(), "");
    const RunResult dec = runProgram(CMDEC, {dir + "out.cm", dir + "out.ppm"});
    EXPECT_EQ(dec.status, 0);
    EXPECT_EQ(dec.printed(), "");
    return Coded{readFile(dir + "out.cm"), readFile(dir + "out.ppm")};
}

bool startsWith(const Bytes& bytes, const Bytes& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

TEST(ImageKind, HeaderFormsAndTrailingBytes) {
    const std::string dir = scratchDir("image_forms");
    const Bytes pixels = imagePixels(640, 480, 1);
    const Bytes plain = ppmFile("P6\n640 480\n255\n", pixels);

    const Coded reference = roundTrip(dir, plain);
    // 0x45 followed by 640 as 0x80 0x05 and 480 as 0xE0 0x03.
    EXPECT_TRUE(startsWith(reference.container, {0x45, 0x80, 0x05, 0xE0, 0x03}));
    EXPECT_TRUE(reference.restored == plain);

    struct Case {
        const char* name;
        Bytes input;
    };
    // The encoder reads only 640 * 480 * 3 pixel bytes, so the trailing text must leave the
    // container unchanged.
    Bytes trailing = plain;
    for (char c : std::string("trailing bytes")) trailing.push_back(uint8_t(c));
    const Case cases[] = {
        {"line feed between the numbers", ppmFile("P6\n640\n480\n255\n", pixels)},
        {"bytes after the pixels", trailing},
    };
    // Only the header separators or what follows the pixels differ, so the
    // containers must be the same bytes (and thus decode alike).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir + "variant.ppm", c.input);
        EXPECT_EQ(runProgram(CMENC, {dir + "variant.ppm", dir + "variant.cm"}).status, 0);
        EXPECT_TRUE(readFile(dir + "variant.cm") == reference.container);
    }
}

// cmdec always writes the header in the one written form, so a width read from "1:" comes back as
// "20". 128 is the first width that takes two varint bytes (0x80 0x01).
TEST(ImageKind, SmallImages) {
    struct Case {
        const char* name;
        std::string header;
        uint32_t width, height;
        Bytes containerStart;
        std::string restoredHeader;
    };
    const Case cases[] = {
        {"1x1", "P6\n1 1\n255\n", 1, 1, {0x45, 0x01, 0x01}, "P6\n1 1\n255\n"},
        {"width digits 0x31 0x3A", "P6\n1: 1\n255\n", 20, 1, {0x45, 0x14, 0x01}, "P6\n20 1\n255\n"},
        {"one column", "P6\n1 9\n255\n", 1, 9, {0x45, 0x01, 0x09}, "P6\n1 9\n255\n"},
        {"width 128", "P6\n128 2\n255\n", 128, 2, {0x45, 0x80, 0x01, 0x02}, "P6\n128 2\n255\n"},
    };
    const std::string dir = scratchDir("image_small");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pixels are generated for the parsed size, so their count matches what the header
        // announces.
        const Bytes pixels = imagePixels(c.width, c.height, 2);
        const Coded coded = roundTrip(dir, ppmFile(c.header, pixels));
        EXPECT_TRUE(startsWith(coded.container, c.containerStart));
        EXPECT_EQ(coded.restored, ppmFile(c.restoredHeader, pixels));
    }
}

// Containers written by reference implementations, next to their images.
void checkGolden(const std::string& goldenDir, const std::string& imageDir,
                 const std::vector<std::string>& names) {
    // Checks both directions: encoding the image must give the golden bytes, and decoding the
    // golden container must give the image.
    const std::string dir = scratchDir("golden");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes image = readFile(imageDir + name + ".ppm");
        const Bytes golden = readFile(goldenDir + name + ".cm");
        // An empty read stops the test rather than comparing against nothing.
        ASSERT_FALSE(image.empty());
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(runProgram(CMENC, {imageDir + name + ".ppm", dir + "out.cm"}).status, 0);
        EXPECT_TRUE(readFile(dir + "out.cm") == golden);
        EXPECT_EQ(runProgram(CMDEC, {goldenDir + name + ".cm", dir + "out.ppm"}).status, 0);
        EXPECT_TRUE(readFile(dir + "out.ppm") == image);
    }
}

TEST(ImageKind, GoldenContainers) {
    const std::string golden = std::string(TEST_DATA_DIR) + "/cm-golden/";
    checkGolden(golden, golden,
                {"example9x9", "w64_phu1or_alfann24_srgb8", "px_DJI-FC6310-16bit_srgb8_v4_krita"});
}

TEST(ImageKind, SharedCorpusSmallImages) {
    const std::string shared = std::string(SHARED_DIR);
    DIR* corpus = opendir((shared + "/corpus").c_str());
    // Skips rather than fails when the corpus directory cannot be opened.
    if (corpus == nullptr) GTEST_SKIP() << "shared corpus not found at " << shared << "/corpus";
    std::vector<std::string> names;
    // The 64x64 crops: quick to code, many different photographs.
    for (dirent* e; (e = readdir(corpus)) != nullptr;) {
        const std::string file = e->d_name;
        // rfind(prefix, 0) == 0 is a prefix test. The ".ppm" suffix is removed, because
        // checkGolden adds ".ppm" and ".cm" itself.
        if ((file.rfind("w64_", 0) == 0 || file.rfind("px_", 0) == 0) && file.size() > 4 &&
            file.compare(file.size() - 4, 4, ".ppm") == 0)
            names.push_back(file.substr(0, file.size() - 4));
    }
    closedir(corpus);
    // A corpus with no matching file fails the test instead of passing with nothing checked.
    ASSERT_FALSE(names.empty());
    checkGolden(shared + "/cm-golden/", shared + "/corpus/", names);
}

TEST(ImageKind, TruncatedContainerStillGivesWholeImage) {
    const std::string golden = std::string(TEST_DATA_DIR) + "/cm-golden/";
    const std::string dir = scratchDir("image_cut");
    const Bytes container = readFile(golden + "w64_phu1or_alfann24_srgb8.cm");
    const Bytes original = readFile(golden + "w64_phu1or_alfann24_srgb8.ppm");
    ASSERT_GT(container.size(), 100u);
    // 64 fits one varint byte, so 3 bytes hold 0x45 and both sides. Every cut from there on must
    // still exit 0 and give a file of the original size with the 64x64 header.
    for (size_t keep : {size_t(3), size_t(5), container.size() / 2, container.size() - 1}) {
        SCOPED_TRACE(keep);
        writeFile(dir + "cut.cm", Bytes(container.begin(), container.begin() + keep));
        const RunResult r = runProgram(CMDEC, {dir + "cut.cm", dir + "out.ppm"});
        EXPECT_EQ(r.status, 0);
        const Bytes restored = readFile(dir + "out.ppm");
        EXPECT_EQ(restored.size(), original.size());
        EXPECT_TRUE(startsWith(restored, bytesOf("P6\n64 64\n255\n")));
    }
}

}  // namespace
