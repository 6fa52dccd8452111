// Damaged and hostile blocks: the decoder must stay inside its buffers, end,
// and give the verdict of the plain decoding rules, errors included.
#include <gtest/gtest.h>

#include <cstring>

#include "fse.h"
#include "fse_error.h"
#include "fse_header.h"
#include "fse_reference.h"
#include "fse_test_support.h"

namespace {

constexpr uint8_t GUARD = 0xc3;
constexpr size_t GUARD_BYTES = 16;

// Decodes with the fast decoder into a guarded buffer and compares result and
// output with the plain decoder.
void checkBlock(const Bytes& block, size_t capacity) {
    // Output buffers are reused: fresh 120000-byte buffers per call would make
    // the test spend its time in page faults.
    static Bytes out(FSE_CAPACITY + GUARD_BYTES);
    static Bytes expected(FSE_CAPACITY);
    ASSERT_LE(capacity, FSE_CAPACITY);
    std::memset(out.data() + capacity, GUARD, GUARD_BYTES);
    // The block lives in a buffer of exactly its size so that a sanitizer sees
    // any read beyond it.
    std::vector<uint8_t> exact(block);
    const size_t r = FSE_decompress(out.data(), capacity, exact.data(), exact.size());
    for (size_t i = capacity; i < capacity + GUARD_BYTES; i++) ASSERT_EQ(out[i], GUARD);
    ASSERT_TRUE(FSE_isError(r) || r <= capacity);

    const size_t want = referenceDecompress(expected.data(), capacity, exact.data(), exact.size());
    ASSERT_EQ(r, want) << FSE_getErrorName(r) << " vs " << FSE_getErrorName(want);
    if (!FSE_isError(r)) {
        ASSERT_TRUE(std::memcmp(out.data(), expected.data(), r) == 0);
    }
}

std::vector<Bytes> validBlocks() {
    std::vector<Bytes> blocks;
    Rng rng{99};
    const Shape shapes[] = {Shape::SMALL_ALPHABET, Shape::GEOMETRIC, Shape::DOMINANT, Shape::ALL_VALUES};
    while (blocks.size() < 24) {
        const size_t n = 6 + rng.below(blocks.size() < 12 ? 100 : 2000);
        const Bytes in = makeInput(rng, shapes[blocks.size() % 4], n);
        Bytes block(FSE_CAPACITY);
        const size_t r = FSE_compress(block.data(), block.size(), in.data(), in.size());
        if (r <= 1) continue;
        block.resize(r);
        blocks.push_back(block);
    }
    return blocks;
}

TEST(FseDamage, FlippedBytes) {
    Rng rng{5};
    for (const Bytes& block : validBlocks()) {
        for (int round = 0; round < 60; round++) {
            Bytes b = block;
            const unsigned flips = 1 + rng.below(3);
            for (unsigned f = 0; f < flips; f++)
                b[rng.below(static_cast<uint32_t>(b.size()))] ^= 1 + rng.below(255);
            checkBlock(b, round % 3 ? FSE_CAPACITY : rng.below(3000));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(FseDamage, EveryTruncation) {
    for (const Bytes& block : validBlocks()) {
        for (size_t len = 0; len <= block.size(); len++) {
            checkBlock(Bytes(block.begin(), block.begin() + len), FSE_CAPACITY);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(FseDamage, RandomBytes) {
    Rng rng{1234};
    for (size_t len = 0; len <= 64; len++) {
        for (int round = 0; round < 300; round++) {
            Bytes b(len);
            // Mostly random; some with a plausible table log so that more of them
            // reach the bitstream.
            for (auto& v : b) v = static_cast<uint8_t>(rng.next());
            if (len > 0 && round & 1) b[0] &= 0xf3;
            checkBlock(b, round % 4 ? FSE_CAPACITY : rng.below(100));
            if (HasFatalFailure()) return;
        }
    }
}

// Long blocks spend most of their symbols in the decoder's fast rounds: a
// capacity that runs out there, or damage met there, must give the same
// verdict and bytes as the plain decoder.
TEST(FseDamage, LongBlocksCutAndFlipped) {
    Rng rng{77};
    const Shape shapes[] = {Shape::GEOMETRIC, Shape::DOMINANT, Shape::TWO_LEVEL, Shape::ALL_VALUES};
    for (const Shape shape : shapes) {
        const Bytes in = makeInput(rng, shape, BIG_PIECE - rng.below(5));
        Bytes block(FSE_CAPACITY);
        const size_t r = FSE_compress(block.data(), block.size(), in.data(), in.size());
        ASSERT_GT(r, 1u);
        ASSERT_FALSE(FSE_isError(r));
        block.resize(r);
        for (size_t cap = in.size() - 9; cap <= in.size() + 1; cap++) checkBlock(block, cap);
        for (int round = 0; round < 8; round++)
            checkBlock(block, rng.below(static_cast<uint32_t>(in.size())));
        for (int round = 0; round < 8; round++) {
            Bytes b = block;
            b[b.size() / 2 + rng.below(static_cast<uint32_t>(b.size() / 2))] ^= 1 + rng.below(255);
            checkBlock(b, FSE_CAPACITY);
        }
        if (HasFatalFailure()) return;
    }
}

// A symbol owning the whole table reads no bits: the stream never ends, and
// only the capacity stops it.
TEST(FseDamage, EndlessBlockStopsAtCapacity) {
    const Bytes endless = {0xf0, 0x03, 0x00, 0x04};
    for (size_t cap : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, FSE_CAPACITY}) {
        Bytes out(cap + GUARD_BYTES, GUARD);
        EXPECT_EQ(FSE_decompress(out.data(), cap, endless.data(), endless.size()),
                  fse::errorResult(ppmc::Code::FSE_DST_SIZE_TOO_SMALL));
        for (size_t i = cap; i < out.size(); i++) ASSERT_EQ(out[i], GUARD);
    }
}

TEST(FseDamage, PrescribedErrors) {
    const Bytes example = {0x40, 0xd5, 0x00, 0x2c, 0x08, 0xe1, 0x88, 0x5c, 0xb4, 0x66, 0x27};
    const Bytes lowprob = readFile(vectorPath("p06-lowprob-4096.out"));
    ASSERT_FALSE(lowprob.empty());
    Bytes lastZeroLong = example;
    lastZeroLong.back() = 0;
    const Bytes lastZeroShort = {0x40, 0xd5, 0x00, 0x2c, 0x08, 0xe1, 0x88, 0x5c, 0xb4, 0x00};
    // Table log 13 with a complete description (symbol 0: 8191 cells, symbol 1: -1).
    fse::Norm norm13 = {8191, -1};
    Bytes tl13(16);
    size_t tl13Header = 0;
    ASSERT_EQ(fse::writeHeader(tl13.data(), tl13.size(), norm13, 1, 13, &tl13Header), ppmc::Code::OK);
    ASSERT_EQ(tl13Header, 3u);
    tl13.resize(tl13Header + 2);
    tl13.back() = 0x05;
    // Symbol 0 absent, then zero runs reaching past symbol 255.
    Bytes longRun = {0x10, 0xfe};
    longRun.insert(longRun.end(), 30, 0xff);

    struct Case {
        const char* what;
        Bytes block;
        ppmc::Code error;
    };
    const Case cases[] = {
        {"header only, short block", Bytes(example.begin(), example.begin() + 3),
         ppmc::Code::FSE_SRC_SIZE_WRONG},
        {"last byte 0, 8 stream bytes", lastZeroLong, ppmc::Code::FSE_GENERIC},
        {"last byte 0, 7 stream bytes", lastZeroShort, ppmc::Code::FSE_CORRUPTION_DETECTED},
        {"table log 13", tl13, ppmc::Code::FSE_TABLE_LOG_TOO_LARGE},
        {"table log 16", {0x0b, 0x00, 0x00, 0x00, 0x01}, ppmc::Code::FSE_TABLE_LOG_TOO_LARGE},
        {"table log 20", {0x0f}, ppmc::Code::FSE_TABLE_LOG_TOO_LARGE},
        {"table log 13, incomplete description", {0x08}, ppmc::Code::FSE_CORRUPTION_DETECTED},
        {"empty block", {}, ppmc::Code::FSE_CORRUPTION_DETECTED},
        {"zero run past 255", longRun, ppmc::Code::FSE_MAX_SYMBOL_VALUE_TOO_SMALL},
    };
    for (const Case& c : cases) {
        Bytes out(FSE_CAPACITY);
        EXPECT_EQ(FSE_decompress(out.data(), out.size(), c.block.data(), c.block.size()),
                  fse::errorResult(c.error))
            << c.what;
    }

    // A whole header with nothing after it.
    fse::Header h;
    ASSERT_EQ(fse::readHeader(&h, lowprob.data(), lowprob.size()), ppmc::Code::OK);
    ASSERT_GT(h.length, 4u);
    Bytes out(FSE_CAPACITY);
    EXPECT_EQ(FSE_decompress(out.data(), out.size(), lowprob.data(), h.length),
              fse::errorResult(ppmc::Code::FSE_SRC_SIZE_WRONG));
}

}  // namespace
