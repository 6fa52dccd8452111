// fsecodec on malformed PPM headers, run as the real program in both
// directions. It reads "P6\n", then width, height and maximum value as
// scanf-style unsigned numbers (leading white space and a sign allowed), then
// any one byte. Only a maximum value of 255 and a size the container can hold
// make an image; anything else travels in the pass-through form.
#include <gtest/gtest.h>

#include "run_program.h"
#include "test_ppm.h"

namespace {

enum class Form { Image, PassThrough, Either };

struct Case {
    std::string name;
    std::string header;
    size_t pixelBytes;  // appended after the header
    Form form;
    std::string restoredHeader;  // for an image
};

Bytes pixels(size_t count) {
    Bytes p(count);
    for (size_t i = 0; i < count; i++) p[i] = uint8_t(i * 53 + 7);
    return p;
}

TEST(FsecodecHostile, ScanfStyleHeaders) {
    const std::vector<Case> cases = {
        {"signs", "P6\n+3 +2\n+255\n", 18, Form::Image, "P6\n3 2\n255\n"},
        {"every white space", "P6\n\v3\f2\r255\t", 18, Form::Image, "P6\n3 2\n255\n"},
        {"maximum value 0255", "P6\n3 2\n0255\n", 18, Form::Image, "P6\n3 2\n255\n"},
        {"any byte ends the header", "P6\n3 2\n255x", 18, Form::Image, "P6\n3 2\n255\n"},
        {"widest side", "P6\n65535 1\n255\n", 3 * 65535, Form::Image, "P6\n65535 1\n255\n"},
        {"tallest side", "P6\n1 65535\n255\n", 3 * 65535, Form::Image, "P6\n1 65535\n255\n"},
        {"maximum value 254", "P6\n3 2\n254\n", 18, Form::PassThrough, ""},
        {"maximum value 256", "P6\n3 2\n256\n", 18, Form::PassThrough, ""},
        {"maximum value 0", "P6\n3 2\n0\n", 18, Form::PassThrough, ""},
        {"negative width", "P6\n-3 2\n255\n", 18, Form::PassThrough, ""},
        {"hexadecimal width", "P6\n0x3 2\n255\n", 18, Form::PassThrough, ""},
        {"no byte after the maximum value", "P6\n3 2\n255", 0, Form::PassThrough, ""},
        // Past 32 bits the number is whatever the C library makes of it.
        {"width 2^32 + 3", "P6\n4294967299 2\n255\n", 18, Form::Either, "P6\n3 2\n255\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = scratchDir("fsecodec-" + std::to_string(n++));
        const Bytes input = ppmFile(c.header, pixels(c.pixelBytes));
        writeFile(dir + "in.ppm", input);
        const RunResult enc = runProgram(FSECODEC, {"c", dir + "in.ppm", dir + "out.fsc"});
        ASSERT_EQ(enc.status, 0);
        EXPECT_EQ(enc.printed(), "");
        const Bytes container = readFile(dir + "out.fsc");
        ASSERT_GE(container.size(), 5u);
        const bool passThrough = container[0] == 0 && container[1] == 0;
        if (c.form != Form::Either) {
            EXPECT_EQ(passThrough, c.form == Form::PassThrough);
        }

        const RunResult dec = runProgram(FSECODEC, {"d", dir + "out.fsc", dir + "out.ppm"});
        EXPECT_EQ(dec.status, 0);
        EXPECT_EQ(dec.printed(), "");
        const Bytes expected = passThrough ? input : ppmFile(c.restoredHeader, pixels(c.pixelBytes));
        EXPECT_EQ(readFile(dir + "out.ppm"), expected);
    }
}

}  // namespace
