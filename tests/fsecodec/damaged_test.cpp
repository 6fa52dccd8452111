// Damaged and truncated containers: a message and status 1, never a crash,
// a hang or a write outside the planes.
#include <gtest/gtest.h>

#include <set>

#include "test_support.h"

namespace {

const std::string GOLDEN = std::string(TEST_DATA_DIR) + "/fsecodec-golden/";

struct Damaged {
    std::string what;
    Bytes container;
};

void expectRefused(const Damaged& d, const std::string& message) {
    TempDir dir;
    writeFile(dir.file("in"), d.container);
    RunResult r = runProgram(FSECODEC_BIN, {"d", dir.file("in"), dir.file("out")});
    EXPECT_EQ(r.status, 1) << d.what;
    EXPECT_EQ(r.err, message + "\n") << d.what;
}

void put16(Bytes* b, size_t at, unsigned value) {
    (*b)[at] = uint8_t(value);
    (*b)[at + 1] = uint8_t(value >> 8);
}

// Cutting the file at the header, at every chunk start, inside each chunk
// header, inside each payload and one byte before the end.
TEST(Damaged, TruncationAtEveryStructuralBoundary) {
    for (const char* name : {"w64_Nikon-D3-14bit_srgb8.fsc", "ellipses.astro.fsc"}) {
        Bytes full = readFile(GOLDEN + name);
        std::set<size_t> cuts = {0, 1, 2, 3, 4, 5, full.size() - 1};
        for (const ContainerChunk& c : containerChunks(full)) {
            for (size_t k = 0; k <= 4; k++) cuts.insert(c.offset + k);
            size_t payload = c.kind == 0 ? c.length : c.kind == 1 ? 1 : c.kind;
            cuts.insert(c.offset + 4 + payload / 2);
            cuts.insert(c.offset + 4 + payload - 1);
        }
        for (size_t cut : cuts) {
            if (cut >= full.size()) continue;
            expectRefused({std::string(name) + " cut at " + std::to_string(cut),
                           Bytes(full.begin(), full.begin() + long(cut))},
                          "input is truncated");
        }
    }
}

TEST(Damaged, ChunkLengthsThatDoNotFitThePlane) {
    Bytes full = readFile(GOLDEN + "ellipses.fsc");
    auto chunks = containerChunks(full);
    ASSERT_GE(chunks.size(), 2u);
    const ContainerChunk& first = chunks.front();
    const ContainerChunk& last = chunks.back();

    Damaged zeroLength{"length 0", full};
    put16(&zeroLength.container, first.offset + 2, 0);
    expectRefused(zeroLength, "input is damaged");

    Damaged pastPlane{"length past the plane", full};
    put16(&pastPlane.container, last.offset + 2, last.length + 1u);
    expectRefused(pastPlane, "input is damaged");
}

TEST(Damaged, KindsAndSizesThatDoNotFitTheFile) {
    Bytes full = readFile(GOLDEN + "ellipses.fsc");
    auto chunks = containerChunks(full);
    const ContainerChunk& last = chunks.back();

    Damaged kindPastEnd{"kind past the end of the file", full};
    put16(&kindPastEnd.container, last.offset, 65535);
    expectRefused(kindPastEnd, "input is truncated");

    // A header that announces more than any container holds, or a size the
    // rest of the file cannot fill.
    expectRefused({"65535 x 65535", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0}}, "input is damaged");
    expectRefused({"46340 x 46340, no planes", Bytes{0x04, 0xB5, 0x04, 0xB5, 0x0E}}, "input is truncated");
    expectRefused({"header cut short", Bytes{1, 0, 1}}, "input is truncated");
}

// A coded block whose length field is one less than what it decodes to, or
// one more, is found out by its size.
TEST(Damaged, CodedBlockOfTheWrongSize) {
    Bytes full = readFile(GOLDEN + "ellipses.fsc");
    size_t coded = 0;
    for (const ContainerChunk& c : containerChunks(full)) {
        if (c.kind < 2 || c.length < 60000) continue;
        coded++;
        Damaged shorter{"length one less", full};
        put16(&shorter.container, c.offset + 2, c.length - 1u);
        TempDir dir;
        writeFile(dir.file("in"), shorter.container);
        RunResult r = runProgram(FSECODEC_BIN, {"d", dir.file("in"), dir.file("out")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Destination buffer is too small\n");
        break;
    }
    EXPECT_GT(coded, 0u) << "fixture has no full coded chunk";

    // A smaller plane whose chunk decodes to fewer bytes than it claims.
    Bytes small = readFile(GOLDEN + "w64_Nikon-D3-14bit_srgb8.fsc");
    for (const ContainerChunk& c : containerChunks(small)) {
        if (c.kind < 2) continue;
        Bytes longer = small;
        // Grow the plane so the longer length still fits: width 64 -> 65.
        put16(&longer, 0, 65);
        put16(&longer, c.offset + 2, c.length + 1u);
        expectRefused({"length one more", longer}, "input is damaged");
        break;
    }
}

// Flipped bytes inside coded blocks: either a clean refusal or a PPM of the
// announced size; never a crash or hang (the runs are bounded in time).
TEST(Damaged, FlippedBytesInCodedBlocks) {
    Bytes full = readFile(GOLDEN + "w64_Nikon-D3-14bit_srgb8.fsc");
    TempDir dir;
    int runs = 0;
    uint32_t s = 7;
    for (const ContainerChunk& c : containerChunks(full)) {
        if (c.kind < 2) continue;
        for (size_t at : {size_t(0), size_t(1), size_t(c.kind / 2), size_t(c.kind - 1)}) {
            s = s * 1664525u + 1013904223u;
            Bytes damaged = full;
            damaged[c.offset + 4 + at] ^= uint8_t(1 + (s >> 24) % 255);
            std::string out = dir.file("out" + std::to_string(runs++));
            writeFile(dir.file("in"), damaged);
            RunResult r = runProgram(FSECODEC_BIN, {"d", dir.file("in"), out});
            ASSERT_TRUE(r.status == 0 || r.status == 1)
                << "status " << r.status << " at " << c.offset + 4 + at;
            if (r.status == 0)
                EXPECT_EQ(readFile(out).size(), size_t(64 * 64 * 3 + 13));
            else
                EXPECT_FALSE(r.err.empty());
        }
    }
    EXPECT_GT(runs, 0);
}

}  // namespace
