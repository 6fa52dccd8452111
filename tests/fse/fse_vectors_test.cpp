// Conformance with blocks written by the FSE 0.9.0 library.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "fse.h"
#include "fse_error.h"
#include "fse_test_support.h"

namespace {

// One manifest row, naming the .in and .out fixtures.
struct VectorCase {
    std::string name;
    size_t inputSize;
    std::string result;  // a size, "raw" (0) or "run" (1)
};

// The manifest is tab-separated with a header row. Rows with an empty name are skipped, and a size
// field that is not a number makes std::stoul throw.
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

// Maps the manifest's result column to the compressor's return value.
size_t expectedResult(const VectorCase& c) {
    if (c.result == "raw") return 0;
    if (c.result == "run") return 1;
    return std::stoul(c.result);
}

TEST(FseVectors, CompressMatchesLibraryAndDecodesBack) {
    const std::vector<VectorCase> cases = loadManifest();
    // The count pins the fixture set, so a manifest that fails to open or is cut short fails here
    // and does not pass vacuously.
    ASSERT_EQ(cases.size(), 12u);
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = readFile(vectorPath(c.name + ".in"));
        ASSERT_EQ(input.size(), c.inputSize);
        Bytes block(FSE_CAPACITY);
        const size_t result = FSE_compress(block.data(), block.size(), input.data(), input.size());
        ASSERT_EQ(result, expectedResult(c));
        // Results 0 and 1 write no block, so there is nothing to compare or decode.
        if (result <= 1) continue;

        const Bytes expected = readFile(vectorPath(c.name + ".out"));
        ASSERT_EQ(expected.size(), result);
        EXPECT_TRUE(std::memcmp(block.data(), expected.data(), result) == 0);

        Bytes decoded(FSE_CAPACITY);
        // Decodes the fixture block itself, not the compressor's output, so the decoder is checked
        // even if the byte comparison above fails.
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
    // Bytes past the capacity are filled with this value, so any write beyond the capacity shows
    // up as a changed byte.
    constexpr uint8_t GUARD = 0xa5;
    constexpr size_t GUARD_BYTES = 16;
    for (const VectorCase& c : loadManifest()) {
        if (expectedResult(c) <= 1) continue;
        SCOPED_TRACE(c.name);
        const Bytes input = readFile(vectorPath(c.name + ".in"));
        const Bytes block = readFile(vectorPath(c.name + ".out"));
        const size_t n = input.size();

        // Only a capacity of n holds the output, and every smaller capacity must fail with
        // DST_SIZE_TOO_SMALL.
        for (size_t cap : {n, n - 1, n - 2, n - 5, size_t{0}}) {
            Bytes out(cap + GUARD_BYTES, GUARD);
            const size_t r = FSE_decompress(out.data(), cap, block.data(), block.size());
            EXPECT_EQ(r, cap >= n ? n : fse::errorResult(ppmc::Code::FSE_DST_SIZE_TOO_SMALL))
                << "capacity " << cap;
            for (size_t i = cap; i < out.size(); i++) ASSERT_EQ(out[i], GUARD) << "capacity " << cap;
        }

        // Steps by 1 below 40 and within 40 of the block size, and by 97 in between. For a
        // 500-byte block this gives 0..39, then 40, 137, and so on, then single steps from about
        // 461 up to 512.
        for (size_t cap = 0; cap <= block.size() + 12;
             cap += (cap < 40 || cap + 40 > block.size()) ? 1 : 97) {
            Bytes out(cap + GUARD_BYTES, GUARD);
            const size_t r = FSE_compress(out.data(), cap, input.data(), n);
            for (size_t i = cap; i < out.size(); i++) ASSERT_EQ(out[i], GUARD) << "capacity " << cap;
            // With 9 or more spare bytes the compressor must produce the full block.
            if (cap >= block.size() + 9) {
                ASSERT_EQ(r, block.size()) << "capacity " << cap;
            }
            if (r == block.size()) {
                EXPECT_TRUE(std::memcmp(out.data(), block.data(), r) == 0) << "capacity " << cap;
            } else {
                // Any other outcome must be giving up, either raw or out of room, never a
                // different block.
                EXPECT_TRUE(r == 0 || r == fse::errorResult(ppmc::Code::FSE_DST_SIZE_TOO_SMALL))
                    << "capacity " << cap;
            }
        }
    }
}

}  // namespace
