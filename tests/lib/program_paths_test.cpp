// The programs take any path the system can name: letters outside ASCII
// (which Windows hands over as UTF-16), spaces, in the folder and the file
// name. Each writes the bytes the library gives for the file, restores it
// exactly, and fsecodec finds "astro" wherever it stands in such a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib_test_support.h"
#include "run_program.h"

namespace {

const char* const FOLDERS[] = {"with space", "\xC3\xA4\xC3\xB6 umlaut", "\xE6\x97\xA5\xE6\x9C\xAC",
                               "\xE6\x97\xA5 astro \xC3\xA4"};

TEST(ProgramPaths, NonAsciiAndSpacesRoundTrip) {
    if (testing::TempDir().find("astro") != std::string::npos) GTEST_SKIP() << "temporary folder names astro";
    const std::string base = scratchDir("paths");
    const Bytes image = ppmFile(37, 29, texturedPixels(37, 29, 3));
    uint8_t* cm = nullptr;
    size_t cmSize = 0;
    ASSERT_EQ(ppmc_cm_encode_file(image.data(), image.size(), &cm, &cmSize), PPMC_OK);
    const Bytes cmContainer(cm, cm + cmSize);
    ppmc_free(cm);

    for (const char* folder : FOLDERS) {
        SCOPED_TRACE(folder);
        const std::string dir = base + folder + "/";
        ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(dir)));
        const std::string in = dir + "\xE7\x94\xBB \xC3\xA9.ppm";
        writeFile(in, image);

        const RunResult cmenc = runProgram(CMENC, {in, dir + "\xC3\xA4.cm"});
        EXPECT_EQ(cmenc.status, 0);
        EXPECT_EQ(readFile(dir + "\xC3\xA4.cm"), cmContainer);
        EXPECT_EQ(runProgram(CMDEC, {dir + "\xC3\xA4.cm", dir + "\xC3\xA4 back.ppm"}).status, 0);
        EXPECT_EQ(readFile(dir + "\xC3\xA4 back.ppm"), image);

        const bool astro = std::string(folder).find("astro") != std::string::npos;
        const RunResult packed = runProgram(FSECODEC, {"c", in, dir + "\xE6\x97\xA5.fsc"});
        EXPECT_EQ(packed.status, 0) << packed.printed();
        EXPECT_EQ(readFile(dir + "\xE6\x97\xA5.fsc"), encodeFile(image, astro).bytes);
        EXPECT_EQ(runProgram(FSECODEC, {"d", dir + "\xE6\x97\xA5.fsc", dir + "\xE6\x97\xA5.ppm"}).status, 0);
        EXPECT_EQ(readFile(dir + "\xE6\x97\xA5.ppm"), image);
        // An existing output is refused by its non-ASCII name too.
        const RunResult again = runProgram(FSECODEC, {"c", in, dir + "\xE6\x97\xA5.fsc"});
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.out, "output exists\n");
    }
}

}  // namespace
