// cmdec on damaged and hostile containers, run as the real program: every
// run ends with status 0 or 1, prints nothing, and a refused container leaves
// no output file. The image kind decodes whatever its coded bytes give (a
// damaged stream cannot be told apart), so there the output must have exactly
// the announced size; the data kind ends at the first code it cannot resolve.
#include <gtest/gtest.h>

#include "lzw_stream.h"
#include "run_program.h"

namespace {

const std::string GOLDEN = std::string(TEST_DATA_DIR) + "/cm-golden/";
constexpr uint64_t MEMORY_LIMIT = uint64_t(1) << 30;

struct Case {
    std::string name;
    Bytes container;
    int status;
    // Expected output; for status 1 an empty vector means no file at all.
    Bytes output;
    uint64_t memoryLimit = 0;
};

void expectCase(const Case& c, const std::string& dir) {
    SCOPED_TRACE(c.name);
    if (c.memoryLimit != 0 && !RUN_LIMITS) return;  // a huge size would be decoded for hours
    std::remove((dir + "out").c_str());
    writeFile(dir + "in", c.container);
    const RunResult r = runProgram(CMDEC, {dir + "in", dir + "out"}, c.memoryLimit);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.printed(), "");
    if (c.status == 1 && c.output.empty())
        EXPECT_FALSE(fileExists(dir + "out"));
    else
        EXPECT_EQ(readFile(dir + "out"), c.output);
}

Bytes cut(const Bytes& bytes, size_t keep) { return Bytes(bytes.begin(), bytes.begin() + long(keep)); }

Bytes flipped(Bytes bytes, size_t at, uint8_t mask) {
    bytes.at(at) ^= mask;
    return bytes;
}

// The file cmdec writes for a decoded w x h image: header, then 3 w h bytes.
size_t ppmSize(uint32_t width, uint32_t height) {
    return std::to_string(width).size() + std::to_string(height).size() + 9 + size_t(3) * width * height;
}

TEST(CmdecHostile, ImageHeaderFieldsAndSizes) {
    const std::string dir = scratchDir("cmdec-sizes");
    const Bytes example = readFile(GOLDEN + "example9x9.cm");
    const Bytes exampleImage = readFile(GOLDEN + "example9x9.ppm");
    ASSERT_GT(example.size(), 10u);
    const Bytes coded(example.begin() + 3, example.end());
    const std::vector<Case> cases = {
        // The same sizes in longer LEB128 forms, up to five bytes: the same
        // image.
        {"two-byte width", joined({0x45, 0x89, 0x00, 0x09}, coded), 0, exampleImage},
        {"five-byte fields",
         joined({0x45, 0x89, 0x80, 0x80, 0x80, 0x00, 0x89, 0x80, 0x80, 0x80, 0x00}, coded), 0, exampleImage},
        // Sizes no encoder writes are refused, before any output is made.
        {"five-byte width past 32 bits",
         joined({0x45, 0x89, 0x80, 0x80, 0x80, 0x70, 0x89, 0x80, 0x80, 0x80, 0x00}, coded),
         1,
         {}},
        {"width 2^32, read as 0 if cut to 32 bits", {0x45, 0x80, 0x80, 0x80, 0x80, 0x10, 0x01}, 1, {}},
        {"height 2^32 + 9", joined({0x45, 0x09, 0x89, 0x80, 0x80, 0x80, 0x10}, coded), 1, {}},
        {"width 0", {0x45, 0x00, 0x05}, 1, {}},
        {"height 0", {0x45, 0x05, 0x00}, 1, {}},
        {"width 0 and height 2^32-1", {0x45, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 1, {}},
        {"width 0 and height 0 with samples", joined({0x45, 0x00, 0x00}, coded), 1, {}},
        // Field maxima on tiny files; the buffer cannot be had under the limit.
        {"65535 x 65535", {0x45, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0x03, 0x12, 0x34}, 1, {}, MEMORY_LIMIT},
        {"2^32-1 x 1", {0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x12}, 1, {}, MEMORY_LIMIT},
        {"1 x 2^32-1", {0x45, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 1, {}, MEMORY_LIMIT},
        {"2^31 x 2^31, no coded bytes",
         {0x45, 0x80, 0x80, 0x80, 0x80, 0x08, 0x80, 0x80, 0x80, 0x80, 0x08},
         1,
         {},
         MEMORY_LIMIT},
    };
    for (const Case& c : cases) expectCase(c, dir);
}

TEST(CmdecHostile, DamagedImageStreamKeepsAnnouncedSize) {
    const std::string dir = scratchDir("cmdec-image");
    const Bytes example = readFile(GOLDEN + "example9x9.cm");
    ASSERT_GT(example.size(), 10u);
    const size_t last = example.size() - 1;
    struct Damage {
        std::string name;
        Bytes container;
    };
    const std::vector<Damage> damages = {
        {"sizes only", cut(example, 3)},
        {"one coded byte", cut(example, 4)},
        {"three coded bytes", cut(example, 6)},
        {"four coded bytes", cut(example, 7)},
        {"half the stream", cut(example, example.size() / 2)},
        {"last byte missing", cut(example, last)},
        {"first coded byte flipped", flipped(example, 3, 0xFF)},
        {"low bit of the fourth coded byte", flipped(example, 6, 0x01)},
        {"middle byte flipped", flipped(example, example.size() / 2, 0x80)},
        {"last byte flipped", flipped(example, last, 0xFF)},
        {"a byte appended", joined(example, {0x00})},
        {"more than a block appended", joined(example, Bytes(65537, 0x5A))},
        {"all-zero stream", joined({0x45, 0x10, 0x10}, Bytes(200, 0x00))},
        {"all-ones stream", joined({0x45, 0x10, 0x10}, Bytes(200, 0xFF))},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::remove((dir + "out").c_str());
        writeFile(dir + "in", d.container);
        const RunResult r = runProgram(CMDEC, {dir + "in", dir + "out"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.printed(), "");
        const uint32_t side = d.container[1];
        EXPECT_EQ(readFile(dir + "out").size(), ppmSize(side, side));
    }
}

TEST(CmdecHostile, DamagedLzwPayload) {
    const std::string dir = scratchDir("cmdec-data");
    Bytes original;
    for (int i = 0; i < 5; i++) {
        const Bytes line = bytesOf("line " + std::to_string(i * i) + " of a text stored as data\n");
        original.insert(original.end(), line.begin(), line.end());
    }
    const Bytes container = joined({0x65}, encodeBytes(original));

    // Cut after every byte: what the complete codes give, a prefix.
    for (size_t keep = 1; keep < container.size(); keep++) {
        SCOPED_TRACE("cut at " + std::to_string(keep));
        writeFile(dir + "in", cut(container, keep));
        const RunResult r = runProgram(CMDEC, {dir + "in", dir + "out"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.printed(), "");
        const Bytes out = readFile(dir + "out");
        ASSERT_LE(out.size(), original.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), original.begin()));
    }
    // Every byte flipped: either status, but the run ends and stays silent.
    for (size_t at = 1; at < container.size(); at++) {
        SCOPED_TRACE("flip at " + std::to_string(at));
        writeFile(dir + "in", flipped(container, at, 0xFF));
        const RunResult r = runProgram(CMDEC, {dir + "in", dir + "out"});
        EXPECT_TRUE(r.status == 0 || r.status == 1);
        EXPECT_EQ(r.printed(), "");
    }
}

TEST(CmdecHostile, LzwCodesTheDictionaryCannotHold) {
    const std::string dir = scratchDir("cmdec-codes");
    auto stream = [](const std::vector<uint32_t>& codes) {
        return joined({0x65}, packCodes(codes, std::vector<uint32_t>(codes.size(), 9)));
    };
    const std::vector<Case> cases = {
        {"first code 511", stream({511}), 1, {}},
        {"first code 259, above the next code", stream({259, 257}), 1, {}},
        {"code far above the next code", stream({72, 73, 400, 257}), 1, bytesOf("HI")},
        {"first code after a clear is the next code", stream({72, 256, 258, 257}), 1, bytesOf("H")},
        {"first code after a clear is an earlier entry", stream({72, 73, 72, 256, 258, 257}), 1,
         bytesOf("HIH")},
        {"clear codes only", stream({256, 256, 256, 257}), 0, {}},
        {"end code first", stream({257, 72}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "out").c_str());
        writeFile(dir + "in", c.container);
        const RunResult r = runProgram(CMDEC, {dir + "in", dir + "out"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.printed(), "");
        // The data kind creates its output before decoding: a failed run
        // keeps what was written.
        EXPECT_EQ(readFile(dir + "out"), c.output);
    }
}

}  // namespace
