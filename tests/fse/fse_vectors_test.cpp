// Conformance with blocks written by the FSE 0.9.0 library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fse.h"
#include "fse_error.h"
#include "fse_test_support.h"

namespace {

struct VectorCase {
    std::string name;
    size_t inputSize;
    std::string result;  // a size, "raw" (0) or "run" (1)
};

std::vector<VectorCase> loadManifest() {
    std::vector<VectorCase> cases;
    std::ifstream in(vectorPath("MANIFEST.tsv"));
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        VectorCase c;
        std::string size;
        std::getline(fields, c.name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, c.result, '\t');
        if (c.name.empty()) continue;
        c.inputSize = std::stoul(size);
        cases.push_back(c);
    }
    return cases;
}

size_t expectedResult(const VectorCase& c) {
    if (c.result == "raw") return 0;
    if (c.result == "run") return 1;
    return std::stoul(c.result);
}

TEST(FseVectors, CompressMatchesLibraryAndDecodesBack) {
    const std::vector<VectorCase> cases = loadManifest();
    ASSERT_EQ(cases.size(), 12u);
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = readFile(vectorPath(c.name + ".in"));
        ASSERT_EQ(input.size(), c.inputSize);
        Bytes block(FSE_CAPACITY);
        const size_t result = FSE_compress(block.data(), block.size(), input.data(), input.size());
        ASSERT_EQ(result, expectedResult(c));
        if (result <= 1) continue;

        const Bytes expected = readFile(vectorPath(c.name + ".out"));
        ASSERT_EQ(expected.size(), result);
        EXPECT_TRUE(std::memcmp(block.data(), expected.data(), result) == 0);

        Bytes decoded(FSE_CAPACITY);
        ASSERT_EQ(FSE_decompress(decoded.data(), decoded.size(), expected.data(), expected.size()),
                  input.size());
        decoded.resize(input.size());
        EXPECT_EQ(decoded, input);
    }
}

// The capacity stands in for 120000 in every rule: the decoder succeeds
// exactly when the output fits, the compressor either produces the same
// block or gives up, and neither touches a byte beyond the capacity.
TEST(FseVectors, CapacityLimitsAreExact) {
    constexpr uint8_t GUARD = 0xa5;
    constexpr size_t GUARD_BYTES = 16;
    for (const VectorCase& c : loadManifest()) {
        if (expectedResult(c) <= 1) continue;
        SCOPED_TRACE(c.name);
        const Bytes input = readFile(vectorPath(c.name + ".in"));
        const Bytes block = readFile(vectorPath(c.name + ".out"));
        const size_t n = input.size();

        for (size_t cap : {n, n - 1, n - 2, n - 5, size_t{0}}) {
            Bytes out(cap + GUARD_BYTES, GUARD);
            const size_t r = FSE_decompress(out.data(), cap, block.data(), block.size());
            EXPECT_EQ(r, cap >= n ? n : fse::errorResult(fse::ErrorCode::DST_SIZE_TOO_SMALL))
                << "capacity " << cap;
            for (size_t i = cap; i < out.size(); i++) ASSERT_EQ(out[i], GUARD) << "capacity " << cap;
        }

        for (size_t cap = 0; cap <= block.size() + 12;
             cap += (cap < 40 || cap + 40 > block.size()) ? 1 : 97) {
            Bytes out(cap + GUARD_BYTES, GUARD);
            const size_t r = FSE_compress(out.data(), cap, input.data(), n);
            for (size_t i = cap; i < out.size(); i++) ASSERT_EQ(out[i], GUARD) << "capacity " << cap;
            if (cap >= block.size() + 9) {
                ASSERT_EQ(r, block.size()) << "capacity " << cap;
            }
            if (r == block.size()) {
                EXPECT_TRUE(std::memcmp(out.data(), block.data(), r) == 0) << "capacity " << cap;
            } else {
                EXPECT_TRUE(r == 0 || r == fse::errorResult(fse::ErrorCode::DST_SIZE_TOO_SMALL))
                    << "capacity " << cap;
            }
        }
    }
}

// The image codec's golden containers were written with FSE 0.9.0: every
// coded chunk must decode to its piece and the piece must code to the same
// block, raw pieces must be judged not worth coding, run pieces as runs.
// Container: width, height (16-bit), flags (bits 1..3: plane k has two bytes
// per sample), then three chunk streams of kind, length and payload.
TEST(FseVectors, ChunksOfCodecContainers) {
    const std::filesystem::path dir = std::filesystem::path(TEST_DATA_DIR) / "fsecodec-golden";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no fsecodec-golden fixtures";
    size_t coded = 0;
    Bytes piece(FSE_CAPACITY), block(FSE_CAPACITY);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".fsc") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes c = readFile(entry.path().string());
        ASSERT_GE(c.size(), 5u);
        const size_t width = c[0] | c[1] << 8, height = c[2] | c[3] << 8;
        if (width == 0 || height == 0) continue;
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
    EXPECT_GT(coded, 0u);
}

}  // namespace
