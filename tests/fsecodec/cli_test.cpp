// The program's command line: usage, refusals, modes, the astro rule, the
// pass-through form and failing writes, on the real binary.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "test_support.h"

namespace {

const std::string GOLDEN = std::string(TEST_DATA_DIR) + "/fsecodec-golden/";
const std::string W64 = "w64_Nikon-D3-14bit_srgb8";

TEST(Cli, FewerThanThreeArgumentsPrintUsage) {
    TempDir dir;
    for (auto args : {std::vector<std::string>{}, {"c"}, {"c", GOLDEN + W64 + ".ppm"}}) {
        RunResult r = runProgram(FSECODEC_BIN, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("usage: fsecodec"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
        EXPECT_EQ(r.out, "");
    }
}

TEST(Cli, ExistingOutputIsRefusedBeforeAnythingIsOpened) {
    TempDir dir;
    std::string existing = dir.file("existing");
    writeFile(existing, bytesOf("keep me"));
    for (const char* mode : {"c", "d"}) {
        for (std::string input : {GOLDEN + W64 + ".ppm", dir.file("missing")}) {
            RunResult r = runProgram(FSECODEC_BIN, {mode, input, existing});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "output exists\n");
            EXPECT_EQ(readFile(existing), bytesOf("keep me"));
        }
    }
}

TEST(Cli, UnopenableFilesAreRefused) {
    TempDir dir;
    RunResult missingInput = runProgram(FSECODEC_BIN, {"c", dir.file("missing"), dir.file("out")});
    EXPECT_EQ(missingInput.status, 1);
    EXPECT_EQ(missingInput.out, "cant open files\n");
    EXPECT_TRUE(fileExists(dir.file("out"))) << "the output was opened too";
    EXPECT_TRUE(readFile(dir.file("out")).empty());

    RunResult badOutput = runProgram(FSECODEC_BIN, {"c", GOLDEN + W64 + ".ppm", dir.file("no/such/folder")});
    EXPECT_EQ(badOutput.status, 1);
    EXPECT_EQ(badOutput.out, "cant open files\n");
}

// Only the first character of the mode counts: c compresses, anything else
// (an empty mode too) decompresses.
TEST(Cli, ModeCharacterChoosesTheDirection) {
    TempDir dir;
    Bytes container = readFile(GOLDEN + W64 + ".fsc");
    Bytes image = readFile(GOLDEN + W64 + ".ppm");
    int n = 0;
    for (const char* mode : {"c", "compress", "cx"}) {
        std::string out = dir.file("c" + std::to_string(n++));
        EXPECT_EQ(runProgram(FSECODEC_BIN, {mode, GOLDEN + W64 + ".ppm", out}).status, 0) << mode;
        EXPECT_EQ(readFile(out), container) << mode;
    }
    for (const char* mode : {"d", "x", "u", "decompress", "", "C"}) {
        std::string out = dir.file("d" + std::to_string(n++));
        EXPECT_EQ(runProgram(FSECODEC_BIN, {mode, GOLDEN + W64 + ".fsc", out}).status, 0) << mode;
        EXPECT_EQ(readFile(out), image) << "mode '" << mode << "'";
    }
}

// Compression picks astro mode from "astro" anywhere in the input path;
// decompression follows the container alone.
TEST(Cli, AstroModeComesFromTheInputPath) {
    TempDir normalDir("fsecodec-plain");
    TempDir astroDir("fsecodec-astro");
    Bytes ppm = readFile(GOLDEN + W64 + ".ppm");
    writeFile(normalDir.file("img.ppm"), ppm);
    writeFile(normalDir.file("astro-img.ppm"), ppm);
    writeFile(astroDir.file("img.ppm"), ppm);
    Bytes normal = readFile(GOLDEN + W64 + ".fsc");
    Bytes astro = readFile(GOLDEN + W64 + ".astro.fsc");
    const struct {
        std::string input;
        const Bytes& expect;
    } cases[] = {{normalDir.file("img.ppm"), normal},
                 {normalDir.file("astro-img.ppm"), astro},
                 {astroDir.file("img.ppm"), astro}};
    int n = 0;
    for (const auto& c : cases) {
        std::string out = normalDir.file("out" + std::to_string(n++));
        ASSERT_EQ(runProgram(FSECODEC_BIN, {"c", c.input, out}).status, 0);
        EXPECT_EQ(readFile(out), c.expect) << c.input;
    }
    writeFile(astroDir.file("normal.fsc"), normal);
    writeFile(normalDir.file("astro.fsc"), astro);
    for (std::string in : {astroDir.file("normal.fsc"), normalDir.file("astro.fsc")}) {
        std::string out = astroDir.file("restored" + std::to_string(n++));
        ASSERT_EQ(runProgram(FSECODEC_BIN, {"d", in, out}).status, 0);
        EXPECT_EQ(readFile(out), ppm) << in;
    }
}

// Whatever cannot be held as an image travels unchanged behind five zero
// bytes and comes back byte for byte, in both modes' paths.
TEST(Cli, PassThroughFormsRoundTrip) {
    TempDir dir;
    TempDir astroDir("fsecodec-astro");
    for (const PassThroughFile& c : passThroughFiles()) {
        for (const TempDir* d : {&dir, &astroDir}) {
            std::string in = d->file(std::string(c.what) + ".in");
            writeFile(in, c.file);
            RunResult r = runProgram(FSECODEC_BIN, {"c", in, in + ".fsc"});
            EXPECT_EQ(r.status, 0) << c.what << r.err;
            EXPECT_EQ(readFile(in + ".fsc"), passThroughContainer(c.file)) << c.what;
            EXPECT_EQ(runProgram(FSECODEC_BIN, {"d", in + ".fsc", in + ".out"}).status, 0) << c.what;
            EXPECT_EQ(readFile(in + ".out"), c.file) << c.what;
        }
    }
}

// Any container with width or height 0 is the pass-through form, whatever
// its flag byte says.
TEST(Cli, ZeroSizedHeaderCopiesTheRest) {
    TempDir dir;
    writeFile(dir.file("in"), Bytes{5, 0, 0, 0, 0x0F, 'a', 'b'});
    ASSERT_EQ(runProgram(FSECODEC_BIN, {"d", dir.file("in"), dir.file("out")}).status, 0);
    EXPECT_EQ(readFile(dir.file("out")), bytesOf("ab"));
}

// Writes beyond the file size limit fail (the signal is ignored, so write
// reports the error): on a block write, and on the final flush at close.
TEST(Cli, FailedWritesEndWithStatusOne) {
    if (!RUN_LIMITS) GTEST_SKIP() << "needs a file-size limit (POSIX resource limits)";
    TempDir dir;
    constexpr uint64_t FILE_SIZE_LIMIT = 1024;
    // Larger than the limit, smaller than the stream's buffer: only the
    // final flush at close can fail.
    writeFile(dir.file("small.txt"), Bytes(2000, 'x'));
    for (auto [mode, input] : {std::pair<std::string, std::string>{"c", GOLDEN + "ellipses.ppm"},
                               {"d", GOLDEN + "ellipses.fsc"}}) {
        std::string out = dir.file(mode + ".out");
        RunResult r = runProgram(FSECODEC_BIN, {mode, input, out}, 0, FILE_SIZE_LIMIT);
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_EQ(r.err, "cant write output: File too large\n") << mode;
    }
    RunResult r =
        runProgram(FSECODEC_BIN, {"c", dir.file("small.txt"), dir.file("small.fsc")}, 0, FILE_SIZE_LIMIT);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cant write output: File too large\n");
}

}  // namespace
