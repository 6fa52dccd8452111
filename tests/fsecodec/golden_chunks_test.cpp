// The FSE blocks inside the golden containers, which were written with FSE
// 0.9.0: every coded chunk must decode to its piece and the piece must code
// to the same block, raw pieces must be judged not worth coding, run pieces
// as runs. The containers are walked byte by byte here, independently of the
// codec's own reader: width, height (16-bit), flags (bits 1..3: plane k has
// two bytes per sample), then three chunk streams of kind, length and payload.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fse.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Room for the largest piece a chunk holds and for its block.
constexpr size_t PIECE_CAPACITY = 120000;

Bytes readWholeFile(const std::string& path) {
    Bytes data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + got);
    std::fclose(f);
    return data;
}

// Checks every chunk of one container, counting the FSE-coded ones in coded.
void checkContainerChunks(const Bytes& c, size_t& coded) {
    static Bytes piece(PIECE_CAPACITY), block(PIECE_CAPACITY);
    ASSERT_GE(c.size(), 5u);
    const size_t width = c[0] | c[1] << 8, height = c[2] | c[3] << 8;
    if (width == 0 || height == 0) return;
    size_t pos = 5;
    for (unsigned plane = 0; plane < 3; plane++) {
        const size_t planeBytes = width * height * (1 + ((c[4] >> (1 + plane)) & 1));
        for (size_t done = 0; done < planeBytes;) {
            ASSERT_LE(pos + 4, c.size());
            const size_t kind = c[pos] | c[pos + 1] << 8, length = c[pos + 2] | c[pos + 3] << 8;
            pos += 4;
            const size_t payload = kind == 0 ? length : kind == 1 ? 1 : kind;
            ASSERT_LE(pos + payload, c.size());
            if (kind == 0) {
                std::memcpy(piece.data(), &c[pos], length);
            } else if (kind == 1) {
                std::memset(piece.data(), c[pos], length);
            } else {
                ASSERT_EQ(FSE_decompress(piece.data(), piece.size(), &c[pos], kind), length);
                coded++;
            }
            const size_t r = FSE_compress(block.data(), block.size(), piece.data(), length);
            ASSERT_EQ(r, kind < 2 ? kind : payload) << "chunk at " << pos;
            if (kind >= 2) {
                ASSERT_TRUE(std::memcmp(block.data(), &c[pos], kind) == 0) << "chunk at " << pos;
            }
            pos += payload;
            done += length;
        }
    }
    EXPECT_EQ(pos, c.size());
}

// Checks every container in dir; returns the number of FSE-coded chunks met.
size_t checkFolder(const std::filesystem::path& dir) {
    size_t coded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".fsc") continue;
        SCOPED_TRACE(entry.path().filename().string());
        checkContainerChunks(readWholeFile(entry.path().string()), coded);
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
