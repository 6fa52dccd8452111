// ppmc_fse_check: the structure of a container, checked without decoding,
// gives for each structural fault the status decoding gives; it passes every
// container the decoders take apart from damage inside an FSE block, among
// them flag bits the format leaves unused and chunks longer than the
// encoder writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib_test_support.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

const std::string GOLDEN = std::string(TEST_DATA_DIR) + "/fsecodec-golden/";
const char* const CONTAINERS[] = {"ellipses.fsc", "ellipses.astro.fsc", "w64_Nikon-D3-14bit_srgb8.fsc",
                                  "w64_Nikon-D3-14bit_srgb8.astro.fsc"};

ppmc_status check(const Bytes& container) { return ppmc_fse_check(container.data(), container.size()); }

void expectCheckAsDecode(const std::string& what, const Bytes& container, ppmc_status status) {
    EXPECT_EQ(decode(container).status, status) << what;
    EXPECT_EQ(check(container), status) << what;
}

TEST(FseCheck, WholeContainersPass) {
    for (const char* name : CONTAINERS) {
        Bytes container = readFile(GOLDEN + name);
        EXPECT_EQ(check(container), PPMC_OK) << name;
        // Bytes past the last chunk are no part of it, for the decoder either.
        container.push_back(0x5A);
        expectCheckAsDecode(std::string(name) + " and a byte", container, PPMC_OK);
    }
    for (const PassThroughFile& file : passThroughFiles())
        EXPECT_EQ(check(passThroughContainer(file.file)), PPMC_OK) << file.what;
}

TEST(FseCheck, TruncationAtEveryStructuralBoundary) {
    for (const char* name : CONTAINERS) {
        const Bytes full = readFile(GOLDEN + name);
        for (size_t cut : structuralCuts(full))
            expectCheckAsDecode(std::string(name) + " cut at " + std::to_string(cut),
                                Bytes(full.begin(), full.begin() + long(cut)), PPMC_TRUNCATED_INPUT);
    }
}

// A plane's width flag turned over: its chunks no longer add up to it. (The
// damaged chunk headers and headers are FseApi.DamagedChunksAndHeaders's
// table, which checks each against the decoders' verdicts.)
TEST(FseCheck, TurnedWidthFlags) {
    const Bytes full = readFile(GOLDEN + "ellipses.fsc");
    for (uint8_t wide : {0x02, 0x04, 0x08}) {
        Bytes turned = full;
        turned[4] ^= wide;
        const ppmc_status status = decode(turned).status;
        EXPECT_TRUE(status == PPMC_DAMAGED_INPUT || status == PPMC_TRUNCATED_INPUT) << int(wide);
        EXPECT_EQ(check(turned), status) << int(wide);
    }
}

// Damage inside an FSE block is the decoder's to find.
TEST(FseCheck, FseBlocksAreNotDecoded) {
    const Bytes full = readFile(GOLDEN + "ellipses.fsc");
    int blocks = 0;
    for (const ContainerChunk& c : containerChunks(full)) {
        if (c.kind < 2) continue;
        Bytes damaged = full;
        for (size_t i = 0; i < c.kind; i++) damaged[c.offset + 4 + i] = 0xFF;
        EXPECT_EQ(check(damaged), PPMC_OK) << "block at " << c.offset;
        EXPECT_NE(decode(damaged).status, PPMC_OK) << "block at " << c.offset;
        blocks++;
    }
    EXPECT_GT(blocks, 0);
}

// Containers no encoder writes but the format allows and the decoders take:
// flag bits 4 to 7 set, and chunks of up to 65535 bytes (the encoder cuts
// planes at 60000). A 65535 x 1 image of run and raw chunks.
TEST(FseCheck, PassesWhatTheDecodersTake) {
    const auto container = [](uint8_t flags, const std::vector<unsigned>& lengths, bool raw) {
        Bytes c = {0xFF, 0xFF, 1, 0, flags};
        for (int plane = 0; plane < 3; plane++) {
            for (unsigned length : lengths) {
                c.insert(c.end(), {uint8_t(raw ? 0 : 1), 0, uint8_t(length), uint8_t(length >> 8)});
                c.insert(c.end(), raw ? length : 1, uint8_t(plane * 40 + length % 7));
            }
        }
        return c;
    };
    const struct {
        const char* what;
        Bytes container;
    } cases[] = {
        {"flag bits 4 to 7", container(0xF0, {60000, 5535}, false)},
        {"flag bits 4 to 7 beside astro", container(0xF1, {60000, 5535}, false)},
        {"run chunks of 65535", container(0, {65535}, false)},
        {"run chunks of 60001 and 5534", container(0, {60001, 5534}, false)},
        {"raw chunks of 65535", container(0, {65535}, true)},
        {"raw chunks of 62000 and 3535, flags 0x80", container(0x80, {62000, 3535}, true)},
    };
    for (const auto& c : cases) {
        const Content content = decode(c.container);
        EXPECT_EQ(content.status, PPMC_OK) << c.what;
        EXPECT_EQ(content.width, 65535u) << c.what;
        EXPECT_EQ(check(c.container), PPMC_OK) << c.what;
    }
}

TEST(FseCheck, Arguments) {
    EXPECT_EQ(ppmc_fse_check(nullptr, 5), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_fse_check(nullptr, 0), PPMC_TRUNCATED_INPUT);
}

}  // namespace
