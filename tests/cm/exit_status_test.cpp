// Every way cmenc and cmdec can end: the exit status, whether an output file
// is left behind, and silence on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace {

// Absent requires that no "out" file exists after the run, Any leaves the output unchecked, and
// Exactly compares it with expected.
enum class Output { Absent, Any, Exactly };

struct Case {
    const char* name;
    const char* program;
    Bytes input;                    // written to "in" unless the input path says otherwise
    std::vector<std::string> args;  // "IN", "OUT", "MISSING", "NODIR", "FULL", "DIR" stand for paths
    int status;
    Output output;
    Bytes expected;  // for Output::Exactly
};

// A 2x2 header followed by its 2 * 2 * 3 = 12 pixel bytes, with values 0, 20, ..., 220.
const Bytes SMALL_IMAGE = [] {
    Bytes b = bytesOf("P6\n2 2\n255\n");
    for (int i = 0; i < 12; i++) b.push_back(uint8_t(i * 20));
    return b;
}();
// Drops the last pixel byte, leaving 11 of the 12 bytes the header announces.
const Bytes TRUNCATED_IMAGE(SMALL_IMAGE.begin(), SMALL_IMAGE.end() - 1);
const Bytes TEXT = bytesOf("not an image\n");
// 0x45 starts the image containers in these tests; the next two bytes are width 2 and height 2 as
// one-byte varints.
const Bytes IMAGE_CONTAINER = {0x45, 0x02, 0x02, 0x00, 0x00};
// The same bytes that ExactContainers expects from encoding the single byte 0x41, and cmdec's
// success case restores 0x41 from them.
const Bytes DATA_CONTAINER = {0x65, 0x20, 0xC0, 0x40};

// Reads the Linux overcommit mode, where 1 grants every allocation. A missing or unreadable file
// gives false, so the 3 TB case is then run.
bool overcommitAlways() {
    std::ifstream f("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    return (f >> mode) && mode == 1;
}

// NODIR names a directory that is never created, so opening that output fails; /dev/full fails
// every write. Any other string is passed on unchanged.
std::string pathFor(const std::string& arg, const std::string& dir) {
    if (arg == "IN") return dir + "in";
    if (arg == "OUT") return dir + "out";
    if (arg == "MISSING") return dir + "missing";
    if (arg == "NODIR") return dir + "no/such/dir/out";
    if (arg == "FULL") return "/dev/full";
    if (arg == "DIR") return dir + "adir";
    return arg;
}

// Windows has no device that is always full.
#ifdef _WIN32
constexpr bool HAVE_FULL_DEVICE = false;
#else
constexpr bool HAVE_FULL_DEVICE = true;
#endif

// All cases share one scratch directory. The "adir" directory is created here for the DIR
// placeholder.
void runCases(const std::vector<Case>& cases) {
    const std::string dir = scratchDir("status");
    std::filesystem::create_directory(std::filesystem::u8path(dir + "adir"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that write to /dev/full are skipped where there is no such device.
        if (!HAVE_FULL_DEVICE && std::find(c.args.begin(), c.args.end(), "FULL") != c.args.end()) continue;
        // Removes the previous case's output, so an Absent check only sees this run.
        remove((dir + "out").c_str());
        // The input file is written even when the arguments do not name IN, for example in the
        // no-argument cases.
        writeFile(dir + "in", c.input);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(pathFor(a, dir));
        // Only the exact name "cmenc" runs the encoder; any other name runs cmdec.
        const RunResult r = runProgram(std::string(c.program) == "cmenc" ? CMENC : CMDEC, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.printed(), "");
        if (c.output == Output::Absent) {
            EXPECT_FALSE(fileExists(dir + "out"));
        } else if (c.output == Output::Exactly) {
            EXPECT_EQ(readFile(dir + "out"), c.expected);
        }
    }
}

// Every failure here must exit with 1. Only empty input, which encodes to the three bytes 0x65
// 0x80 0x80, also pins the output.
TEST(ExitStatus, Cmenc) {
    runCases({
        {"no arguments", "cmenc", TEXT, {}, 1, Output::Absent, {}},
        {"one argument", "cmenc", TEXT, {"IN"}, 1, Output::Absent, {}},
        {"three arguments", "cmenc", TEXT, {"IN", "OUT", "OUT"}, 1, Output::Absent, {}},
        {"missing input", "cmenc", TEXT, {"MISSING", "OUT"}, 1, Output::Absent, {}},
        {"data: output cannot be opened", "cmenc", TEXT, {"IN", "NODIR"}, 1, Output::Absent, {}},
        {"image: output cannot be opened", "cmenc", SMALL_IMAGE, {"IN", "NODIR"}, 1, Output::Absent, {}},
        {"image: fewer pixel bytes than announced",
         "cmenc",
         TRUNCATED_IMAGE,
         {"IN", "OUT"},
         1,
         Output::Absent,
         {}},
        {"image: header only", "cmenc", bytesOf("P6\n2 2\n255\n"), {"IN", "OUT"}, 1, Output::Absent, {}},
        {"image: width beyond 32 bits",
         "cmenc",
         bytesOf("P6\n4294967296 1\n255\nabc"),
         {"IN", "OUT"},
         1,
         Output::Absent,
         {}},
        {"image: buffer size beyond 64 bits",
         "cmenc",
         bytesOf("P6\n4294967295 4294967295\n255\n"),
         {"IN", "OUT"},
         1,
         Output::Absent,
         {}},
        {"image: buffer too large",
         "cmenc",
         bytesOf("P6\n1000000 1000000\n255\nabc"),
         {"IN", "OUT"},
         1,
         Output::Absent,
         {}},
        {"data: output device full", "cmenc", TEXT, {"IN", "FULL"}, 1, Output::Any, {}},
        {"image: output device full", "cmenc", SMALL_IMAGE, {"IN", "FULL"}, 1, Output::Any, {}},
        {"input cannot be read", "cmenc", TEXT, {"DIR", "OUT"}, 1, Output::Any, {}},
        {"data: success", "cmenc", {}, {"IN", "OUT"}, 0, Output::Exactly, {0x65, 0x80, 0x80}},
    });
}

// A bad data code keeps the bytes already written ("A") and still exits 1, while a lone 0x65
// decodes to an empty file and exits 0.
TEST(ExitStatus, Cmdec) {
    std::vector<Case> cases = {
        {"no arguments", "cmdec", DATA_CONTAINER, {}, 1, Output::Absent, {}},
        {"one argument", "cmdec", DATA_CONTAINER, {"IN"}, 1, Output::Absent, {}},
        {"three arguments", "cmdec", DATA_CONTAINER, {"IN", "OUT", "OUT"}, 1, Output::Absent, {}},
        {"missing input", "cmdec", DATA_CONTAINER, {"MISSING", "OUT"}, 1, Output::Absent, {}},
        {"empty input", "cmdec", {}, {"IN", "OUT"}, 1, Output::Absent, {}},
        {"first byte 0x00", "cmdec", {0x00, 0x80, 0x80}, {"IN", "OUT"}, 1, Output::Absent, {}},
        {"first byte G", "cmdec", bytesOf("G\x01\x01"), {"IN", "OUT"}, 1, Output::Absent, {}},
        {"image: no width", "cmdec", {0x45}, {"IN", "OUT"}, 1, Output::Absent, {}},
        {"image: width cut short", "cmdec", {0x45, 0x80}, {"IN", "OUT"}, 1, Output::Absent, {}},
        {"image: height cut short", "cmdec", {0x45, 0x02, 0xFF}, {"IN", "OUT"}, 1, Output::Absent, {}},
        {"image: six-byte width",
         "cmdec",
         {0x45, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x01},
         {"IN", "OUT"},
         1,
         Output::Absent,
         {}},
        {"image: buffer size beyond 64 bits",
         "cmdec",
         {0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
         {"IN", "OUT"},
         1,
         Output::Absent,
         {}},
        {"image: output cannot be opened", "cmdec", IMAGE_CONTAINER, {"IN", "NODIR"}, 1, Output::Absent, {}},
        {"image: output device full", "cmdec", IMAGE_CONTAINER, {"IN", "FULL"}, 1, Output::Any, {}},
        {"image: width 0", "cmdec", {0x45, 0x00, 0x05, 0x12}, {"IN", "OUT"}, 1, Output::Absent, {}},
        {"image: height 0", "cmdec", {0x45, 0x80, 0x01, 0x00}, {"IN", "OUT"}, 1, Output::Absent, {}},
        {"data: bad code keeps what was written",
         "cmdec",
         {0x65, 0x20, 0xCB, 0x00},
         {"IN", "OUT"},
         1,
         Output::Exactly,
         bytesOf("A")},
        {"data: output cannot be opened", "cmdec", DATA_CONTAINER, {"IN", "NODIR"}, 1, Output::Absent, {}},
        {"data: output device full", "cmdec", DATA_CONTAINER, {"IN", "FULL"}, 1, Output::Any, {}},
        {"data: no payload", "cmdec", {0x65}, {"IN", "OUT"}, 0, Output::Exactly, {}},
        {"data: success", "cmdec", DATA_CONTAINER, {"IN", "OUT"}, 0, Output::Exactly, {0x41}},
    };
    // 3 TB cannot be allocated unless the system grants every allocation.
    if (!overcommitAlways())
        cases.push_back({"image: buffer too large",
                         "cmdec",
                         {0x45, 0xC0, 0x84, 0x3D, 0xC0, 0x84, 0x3D},
                         {"IN", "OUT"},
                         1,
                         Output::Absent,
                         {}});
    // The case table is built first, because the overcommit check may append one more case.
    runCases(cases);
}

}  // namespace
