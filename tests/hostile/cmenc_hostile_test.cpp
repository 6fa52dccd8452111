// cmenc on malformed PPM headers, run as the real program and then through
// cmdec. cmenc takes only "P6\n", a number, one separator byte, a number, one
// separator byte and "255\n"; a number is a run of bytes 0x30..0x3F (each
// worth its low four bits) with nothing skipped before it. Anything else is
// stored as data and restored byte for byte; an accepted header whose pixels
// fall short is a failure that leaves no file.
#include <gtest/gtest.h>

#include "run_program.h"
#include "test_ppm.h"

namespace {

enum class Kind { Data, Image, Refused };

struct Case {
    std::string name;
    Bytes input;
    Kind kind;
    std::string restoredHeader;  // image kind: the header cmdec writes
    size_t pixelBytes = 0;       // image kind: the input's last bytes
    uint64_t memoryLimit = 0;
};

Bytes pixels(size_t count) {
    Bytes p(count);
    for (size_t i = 0; i < count; i++) p[i] = uint8_t(i * 37 + 11);
    return p;
}

TEST(CmencHostile, MalformedHeaders) {
    const std::string dir = scratchDir("cmenc");
    const std::vector<Case> cases = {
        {"magic only", bytesOf("P6\n"), Kind::Data, ""},
        {"cut after the width", bytesOf("P6\n1"), Kind::Data, ""},
        {"cut after the separator", bytesOf("P6\n1 1"), Kind::Data, ""},
        {"cut inside 255", bytesOf("P6\n1 1\n25"), Kind::Data, ""},
        {"no line feed after 255", bytesOf("P6\n1 1\n255"), Kind::Data, ""},
        {"lower-case magic", ppmFile("p6\n1 1\n255\n", pixels(3)), Kind::Data, ""},
        {"P5 magic", ppmFile("P5\n1 1\n255\n", pixels(1)), Kind::Data, ""},
        {"tab before the width", ppmFile("P6\n\t1 1\n255\n", pixels(3)), Kind::Data, ""},
        {"maximum value 0255", ppmFile("P6\n1 1\n0255\n", pixels(3)), Kind::Data, ""},
        {"width wraps to 0 at 2^64", ppmFile("P6\n18446744073709551616 1\n255\n", pixels(3)), Kind::Data, ""},
        {"digits 0x3A..0x3F", ppmFile("P6\n?\n:\n255\n", pixels(3 * 15 * 10)), Kind::Image,
         "P6\n15 10\n255\n", 3 * 15 * 10},
        {"letters as separators", ppmFile("P6\n2x2y255\n", pixels(12)), Kind::Image, "P6\n2 2\n255\n", 12},
        {"leading zeros", ppmFile("P6\n0002 001\n255\n", pixels(6)), Kind::Image, "P6\n2 1\n255\n", 6},
        {"width 2^32 + 1", ppmFile("P6\n4294967297 1\n255\n", pixels(3)), Kind::Refused, ""},
        // The buffer cannot be had, or the pixels fall short; either way status 1.
        {"65535 x 65535, three pixel bytes", ppmFile("P6\n65535 65535\n255\n", pixels(3)), Kind::Refused, "",
         0, uint64_t(1) << 30},
        {"one pixel byte short", ppmFile("P6\n2 2\n255\n", pixels(11)), Kind::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.memoryLimit != 0 && !RUN_LIMITS) continue;  // the allocation may be granted
        std::remove((dir + "cm").c_str());
        std::remove((dir + "out").c_str());
        writeFile(dir + "in", c.input);
        const RunResult enc = runProgram(CMENC, {dir + "in", dir + "cm"}, c.memoryLimit);
        EXPECT_EQ(enc.printed(), "");
        if (c.kind == Kind::Refused) {
            EXPECT_EQ(enc.status, 1);
            EXPECT_FALSE(fileExists(dir + "cm"));
            continue;
        }
        ASSERT_EQ(enc.status, 0);
        const Bytes container = readFile(dir + "cm");
        ASSERT_FALSE(container.empty());
        EXPECT_EQ(container[0], c.kind == Kind::Image ? 0x45 : 0x65);
        const RunResult dec = runProgram(CMDEC, {dir + "cm", dir + "out"});
        EXPECT_EQ(dec.status, 0);
        EXPECT_EQ(dec.printed(), "");
        if (c.kind == Kind::Data) {
            EXPECT_EQ(readFile(dir + "out"), c.input);
        } else {
            const Bytes expected =
                ppmFile(c.restoredHeader, Bytes(c.input.end() - long(c.pixelBytes), c.input.end()));
            EXPECT_EQ(readFile(dir + "out"), expected);
        }
    }
}

}  // namespace
