// The FSE blocks inside the golden containers, which were written with FSE
// 0.9.0: every coded chunk must decode to its piece and the piece must code
// to the same block, raw pieces must be judged not worth coding, run pieces
// as runs. The containers are walked by the tests' own chunk walker,
// independently of the codec's reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fse.h"
#include "fsecodec_chunks.h"

namespace {

// Room for the largest piece a chunk holds and for its block.
constexpr size_t PIECE_CAPACITY = 120000;

// Checks every chunk of one container, counting the FSE-coded ones in coded.
void checkContainerChunks(const Bytes& c, size_t& coded) {
    static Bytes piece(PIECE_CAPACITY), block(PIECE_CAPACITY);
    ASSERT_GE(c.size(), 5u);
    if ((c[0] | c[1] << 8) == 0 || (c[2] | c[3] << 8) == 0) return;  // the pass-through form
    bool whole = false;
    const std::vector<ContainerChunk> chunks = containerChunks(c, &whole);
    // Every chunk inside the container, every plane covered, nothing after.
    ASSERT_TRUE(whole);
    for (const ContainerChunk& chunk : chunks) {
        const size_t pos = chunk.offset + 4, kind = chunk.kind, length = chunk.length;
        if (kind == 0) {
            std::memcpy(piece.data(), &c[pos], length);
        } else if (kind == 1) {
            std::memset(piece.data(), c[pos], length);
        } else {
            ASSERT_EQ(FSE_decompress(piece.data(), piece.size(), &c[pos], kind), length);
            coded++;
        }
        const size_t r = FSE_compress(block.data(), block.size(), piece.data(), length);
        ASSERT_EQ(r, kind < 2 ? kind : chunk.payloadSize()) << "chunk at " << pos;
        if (kind >= 2) {
            ASSERT_TRUE(std::memcmp(block.data(), &c[pos], kind) == 0) << "chunk at " << pos;
        }
    }
}

// Checks every container in dir; returns the number of FSE-coded chunks met.
size_t checkFolder(const std::filesystem::path& dir) {
    size_t coded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".fsc") continue;
        SCOPED_TRACE(entry.path().filename().string());
        checkContainerChunks(readFile(entry.path().string()), coded);
        if (::testing::Test::HasFatalFailure()) break;
    }
    return coded;
}

TEST(GoldenFseChunks, BundledContainers) {
    const std::filesystem::path dir = std::filesystem::path(TEST_DATA_DIR) / "fsecodec-golden";
    ASSERT_TRUE(std::filesystem::exists(dir)) << dir;
    EXPECT_GT(checkFolder(dir), 0u);
}

TEST(GoldenFseChunks, SharedContainers) {
    const std::filesystem::path dir = std::filesystem::path(SHARED_DIR) / "fsecodec-golden";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "shared golden containers not found at " << dir;
    EXPECT_GT(checkFolder(dir), 0u);
}

}  // namespace
