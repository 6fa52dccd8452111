// Round trips over sizes 1..60000 and the distributions the coder meets, with
// the decision rules for the results 0 and 1 checked on every input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fse.h"
#include "fse_error.h"
#include "fse_test_support.h"

namespace {

// Result 0 or 1 is forced by the histogram alone in these cases; otherwise
// 0 only when the block would not be smaller than n - 1 bytes.
size_t forcedResult(const Bytes& in) {
    const size_t n = in.size();
    if (n <= 1) return 0;
    size_t count[256] = {};
    size_t maxCount = 0;
    for (uint8_t v : in) maxCount = std::max(maxCount, ++count[v]);
    if (maxCount == n) return 1;
    if (maxCount == 1 || maxCount < (n >> 7)) return 0;
    return SIZE_MAX;
}

void checkRoundTrip(const Bytes& in) {
    Bytes block(FSE_CAPACITY);
    const size_t r = FSE_compress(block.data(), block.size(), in.data(), in.size());
    ASSERT_FALSE(FSE_isError(r)) << FSE_getErrorName(r);
    const size_t forced = forcedResult(in);
    if (forced != SIZE_MAX) {
        ASSERT_EQ(r, forced) << "n " << in.size();
        return;
    }
    ASSERT_NE(r, 1u);
    if (r == 0) return;
    ASSERT_LT(r, in.size() - 1);

    // Decoding into exactly the input's size must be enough.
    Bytes out(in.size() + 1, 0xee);
    ASSERT_EQ(FSE_decompress(out.data(), in.size(), block.data(), r), in.size());
    ASSERT_EQ(out.back(), 0xee);
    out.pop_back();
    ASSERT_EQ(out, in) << "n " << in.size();
}

TEST(FseRoundTrip, RandomSizesAndShapes) {
    Rng rng{20240611};
    const Shape shapes[] = {Shape::SMALL_ALPHABET, Shape::GEOMETRIC, Shape::DOMINANT,
                            Shape::ALL_VALUES,     Shape::UNIFORM,   Shape::TWO_LEVEL};
    for (int round = 0; round < 1500; round++) {
        // Sizes spread over every order of magnitude, full pieces included.
        const unsigned magnitude = rng.below(5);
        size_t n = 1 + rng.below(magnitude == 0 ? 20 : magnitude == 1 ? 300 : magnitude == 2 ? 5000 : 60000);
        if (round % 50 == 0) n = BIG_PIECE;
        const Bytes in = makeInput(rng, shapes[round % 6], n);
        SCOPED_TRACE(round);
        checkRoundTrip(in);
        if (HasFatalFailure()) return;
    }
}

// Every input of up to 8 bytes over three values: the smallest blocks, where
// the initial states carry most of the data.
TEST(FseRoundTrip, AllTinyInputsOverThreeValues) {
    for (size_t n = 1; n <= 8; n++) {
        size_t combos = 1;
        for (size_t i = 0; i < n; i++) combos *= 3;
        for (size_t code = 0; code < combos; code++) {
            Bytes in;
            for (size_t i = 0, c = code; i < n; i++, c /= 3) in.push_back(static_cast<uint8_t>(c % 3));
            checkRoundTrip(in);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(FseRoundTrip, TinyInputsWithRareValues) {
    Rng rng{77};
    for (size_t n = 1; n <= 20; n++) {
        for (int round = 0; round < 200; round++) {
            Bytes in(n);
            for (auto& v : in) v = rng.below(4) ? 0 : static_cast<uint8_t>(rng.below(256));
            checkRoundTrip(in);
            if (HasFatalFailure()) return;
        }
    }
}

// Whatever the capacity, the compressor writes inside it and either returns
// the block it would write with room to spare, or 0, or the error
// DST_SIZE_TOO_SMALL.
TEST(FseRoundTrip, CompressorStaysInsideAnyCapacity) {
    Rng rng{4242};
    constexpr uint8_t GUARD = 0x5a;
    for (int round = 0; round < 300; round++) {
        const Bytes in =
            makeInput(rng, round & 1 ? Shape::GEOMETRIC : Shape::ALL_VALUES, 1 + rng.below(3000));
        Bytes full(FSE_CAPACITY);
        const size_t expected = FSE_compress(full.data(), full.size(), in.data(), in.size());
        const size_t cap = rng.below(static_cast<uint32_t>(expected + 32));
        Bytes out(cap + 16, GUARD);
        const size_t r = FSE_compress(out.data(), cap, in.data(), in.size());
        for (size_t i = cap; i < out.size(); i++) ASSERT_EQ(out[i], GUARD) << "cap " << cap;
        if (expected > 1 && cap >= expected + 9) {
            ASSERT_EQ(r, expected);
        }
        if (expected <= 1) {
            // 1 is decided from the histogram alone; 0 may come after the header,
            // which then has to fit first.
            if (expected == 1 || r != fse::errorResult(ppmc::Code::FSE_DST_SIZE_TOO_SMALL)) {
                EXPECT_EQ(r, expected) << "cap " << cap;
            }
        } else if (r == expected) {
            EXPECT_TRUE(std::memcmp(out.data(), full.data(), r) == 0);
        } else {
            EXPECT_TRUE(r == 0 || r == fse::errorResult(ppmc::Code::FSE_DST_SIZE_TOO_SMALL))
                << "cap " << cap << " result " << r;
        }
    }
}

}  // namespace
