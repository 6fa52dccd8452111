// cmenc --bands and cmdec on banded containers: the option's forms, the
// round trip, the same file on one processor or all, and a damaged band
// leaving no output.
#include <gtest/gtest.h>

#include "run_program.h"
#include "test_ppm.h"

namespace {

const std::string TASKSET = "/usr/bin/taskset";

Bytes samplePpm() {
    PpmImage image{37, 29, noisePixels(37, 29, 4)};
    // Smooth the noise a little so that the model has something to learn.
    for (size_t i = 3; i < image.pixels.size(); i++)
        image.pixels[i] = uint8_t((image.pixels[i] + image.pixels[i - 3]) / 2);
    return ppmFile(image);
}

TEST(CmencBands, OptionForms) {
    const std::string dir = scratchDir("bands_options");
    writeFile(dir + "in.ppm", samplePpm());
    struct Case {
        std::vector<std::string> args;
        int status;
        char kind;  // the output's first byte, 0 for no output
    } cases[] = {
        {{"--bands", "2"}, 0, 'B'},
        {{"--bands", "auto"}, 0, 'B'},
        {{"--bands", "1"}, 0, 'B'},
        {{"--bands", "4096"}, 0, 'B'},
        {{}, 0, 'E'},
        {{"--bands", "0"}, 1, 0},
        {{"--bands", "4097"}, 1, 0},
        {{"--bands", "-1"}, 1, 0},
        {{"--bands", ""}, 1, 0},
        {{"--bands", "2x"}, 1, 0},
        {{"--bands", "99999999999"}, 1, 0},
        {{"--bands"}, 1, 0},
        {{"--band", "2"}, 1, 0},
        {{"--bands", "2", "extra"}, 1, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        remove((dir + "out").c_str());
        std::vector<std::string> args = c.args;
        args.push_back(dir + "in.ppm");
        args.push_back(dir + "out");
        const RunResult r = runProgram(CMENC, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.printed(), "");
        const Bytes out = readFile(dir + "out");
        EXPECT_EQ(fileExists(dir + "out"), c.kind != 0);
        if (c.kind != 0 && !out.empty()) {
            EXPECT_EQ(out[0], uint8_t(c.kind));
        }
    }
    // Input that is not an image stays the data kind with the option.
    writeFile(dir + "text", bytesOf("just text\n"));
    ASSERT_EQ(runProgram(CMENC, {"--bands", "2", dir + "text", dir + "text.cm"}).status, 0);
    ASSERT_EQ(runProgram(CMENC, {dir + "text", dir + "plain.cm"}).status, 0);
    EXPECT_EQ(readFile(dir + "text.cm"), readFile(dir + "plain.cm"));
}

// The file is the same on one processor and on all; cmdec restores it on
// either, in the PPM form it writes for the plain container.
TEST(CmencBands, SameFileOnAnyProcessorsAndRoundTrip) {
#ifdef _WIN32
    GTEST_SKIP() << "taskset is a Linux command";
#endif
    if (!fileExists(TASKSET)) GTEST_SKIP() << "taskset (util-linux) is not installed";
    const std::string dir = scratchDir("bands_roundtrip");
    const Bytes ppm = samplePpm();
    writeFile(dir + "in.ppm", ppm);
    ASSERT_EQ(runProgram(CMENC, {"--bands", "3", dir + "in.ppm", dir + "all.cm"}).status, 0);
    ASSERT_EQ(runProgram(TASKSET, {"-c", "0", CMENC, "--bands", "3", dir + "in.ppm", dir + "one.cm"}).status,
              0);
    EXPECT_EQ(readFile(dir + "all.cm"), readFile(dir + "one.cm"));
    ASSERT_EQ(runProgram(CMDEC, {dir + "all.cm", dir + "all.ppm"}).status, 0);
    ASSERT_EQ(runProgram(TASKSET, {"-c", "0", CMDEC, dir + "all.cm", dir + "one.ppm"}).status, 0);
    EXPECT_EQ(readFile(dir + "all.ppm"), ppm);
    EXPECT_EQ(readFile(dir + "one.ppm"), ppm);
}

// A band whose pixels do not match its checksum, or a cut file: status 1,
// nothing printed, no output file.
TEST(CmdecBands, DamageLeavesNoOutput) {
    const std::string dir = scratchDir("bands_damage");
    writeFile(dir + "in.ppm", samplePpm());
    ASSERT_EQ(runProgram(CMENC, {"--bands", "2", dir + "in.ppm", dir + "good.cm"}).status, 0);
    const Bytes good = readFile(dir + "good.cm");
    Bytes flipped = good;
    flipped[good.size() - 20] ^= 0x04;
    const Bytes cut(good.begin(), good.end() - 1);
    for (const Bytes* damaged : {static_cast<const Bytes*>(&flipped), &cut}) {
        writeFile(dir + "bad.cm", *damaged);
        remove((dir + "out.ppm").c_str());
        const RunResult r = runProgram(CMDEC, {dir + "bad.cm", dir + "out.ppm"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.printed(), "");
        EXPECT_FALSE(fileExists(dir + "out.ppm"));
    }
}

}  // namespace
