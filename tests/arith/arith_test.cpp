// Arithmetic coder: the exact bytes of small streams, the output buffer
// growing, input shorter than the decoder's first read, and round trips of
// random bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "arith.h"
#include "run_program.h"

using arith::ArithDecoder;
using arith::ArithEncoder;

namespace {

struct CodedBit {
    int bit;
    uint32_t p;
};

Bytes takeOutput(ArithEncoder& encoder) {
    size_t size = 0;
    uint8_t* out = takeEncoderOutput(encoder, size);
    Bytes bytes(out, out + size);
    free(out);
    return bytes;
}

Bytes encode(const std::vector<CodedBit>& bits) {
    ArithEncoder encoder;
    EXPECT_EQ(startEncoder(encoder, nullptr, nullptr, 0), ppmc::Code::OK);
    for (const CodedBit& b : bits) encodeBit(encoder, b.bit, b.p);
    EXPECT_EQ(flushEncoder(encoder), ppmc::Code::OK);
    return takeOutput(encoder);
}

// Decodes with the probabilities of bits and returns the bits that come out.
std::vector<int> decode(const Bytes& stream, const std::vector<CodedBit>& bits) {
    ArithDecoder decoder;
    startDecoder(decoder, stream.data(), stream.size(), nullptr);
    std::vector<int> out;
    for (const CodedBit& b : bits) out.push_back(decodeBit(decoder, b.p));
    return out;
}

std::vector<int> bitsOf(const std::vector<CodedBit>& bits) {
    std::vector<int> out;
    for (const CodedBit& b : bits) out.push_back(b.bit);
    return out;
}

TEST(ArithCoder, WorkedExamples) {
    struct Case {
        const char* name;
        std::vector<CodedBit> bits;
        Bytes stream;
    };
    const Case cases[] = {
        {"no bits", {}, {0x00}},
        {"one 1 at p=2048", {{1, 2048}}, {0x00}},
        {"one 0 at p=2048", {{0, 2048}}, {0x80}},
        // A 1 at p=0 leaves an interval of one value: four bytes are settled.
        {"one 1 at p=0", {{1, 0}}, {0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.bits), c.stream);
        EXPECT_EQ(decode(c.stream, c.bits), bitsOf(c.bits));
    }
}

// The coder is exact at both ends of the probability range, also for the
// unlikely bit.
TEST(ArithCoder, ExtremeProbabilitiesRoundTrip) {
    std::vector<CodedBit> bits;
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; i++) {
        const uint32_t p = (rng() & 1) ? 4095 : 0;
        bits.push_back({int(rng() % 3 == 0 ? p == 0 : p != 0), p});
    }
    bits.push_back({0, 4095});
    bits.push_back({1, 0});
    EXPECT_EQ(decode(encode(bits), bits), bitsOf(bits));
}

TEST(ArithCoder, FullBufferGrowsDuringCoding) {
    // Each 1 at p=0 shifts out exactly four bytes: a quarter of the first
    // buffer's size in them fills it, and it grows before the flush adds one
    // more byte.
    ArithEncoder encoder;
    ASSERT_EQ(startEncoder(encoder, nullptr, nullptr, 0), ppmc::Code::OK);
    const size_t first = encoder.out.capacity;
    ASSERT_GE(first, arith::ARITH_FIRST_CAPACITY);
    ASSERT_EQ(first % 4, 0u);
    const std::vector<CodedBit> bits(first / 4, CodedBit{1, 0});
    for (const CodedBit& b : bits) encodeBit(encoder, b.bit, b.p);
    EXPECT_EQ(encoder.out.size, first);
    EXPECT_GT(encoder.out.capacity, first);
    EXPECT_EQ(flushEncoder(encoder), ppmc::Code::OK);
    const Bytes stream = takeOutput(encoder);
    EXPECT_EQ(stream.size(), first + 1);
    EXPECT_EQ(decode(stream, bits), bitsOf(bits));
}

// The stream follows the caller's lead bytes, which may be longer than the
// first buffer.
TEST(ArithCoder, StreamFollowsLeadBytes) {
    const std::vector<CodedBit> bits = {{1, 100}, {0, 4000}, {1, 2048}, {1, 0}};
    const Bytes stream = encode(bits);
    for (size_t leadSize : {size_t(1), size_t(11), size_t(40000), size_t(200000)}) {
        SCOPED_TRACE(leadSize);
        Bytes lead(leadSize);
        for (size_t i = 0; i < leadSize; i++) lead[i] = uint8_t(i * 7);
        ArithEncoder encoder;
        ASSERT_EQ(startEncoder(encoder, nullptr, lead.data(), lead.size()), ppmc::Code::OK);
        for (const CodedBit& b : bits) encodeBit(encoder, b.bit, b.p);
        EXPECT_EQ(flushEncoder(encoder), ppmc::Code::OK);
        Bytes expected = lead;
        expected.insert(expected.end(), stream.begin(), stream.end());
        EXPECT_EQ(takeOutput(encoder), expected);
    }
}

TEST(ArithCoder, MissingInputReadsAsFF) {
    struct Case {
        Bytes stream;
        uint32_t x;
    };
    const Case cases[] = {{{}, 0xFFFFFFFF}, {{0x12}, 0x12FFFFFF}, {{0x12, 0x34, 0x56}, 0x123456FF}};
    for (const Case& c : cases) {
        ArithDecoder decoder;
        startDecoder(decoder, c.stream.data(), c.stream.size(), nullptr);
        EXPECT_EQ(decoder.x, c.x);
    }
    // Short streams decode: their missing bytes are exactly the 0xFF fill.
    std::mt19937 rng(9);
    int shortStreams = 0;
    for (int n = 0; n < 40; n++) {
        std::vector<CodedBit> bits;
        for (int i = 0; i < n; i++) bits.push_back({int(rng() & 1), uint32_t(1 + rng() % 4095)});
        const Bytes stream = encode(bits);
        if (stream.size() < 4) {
            EXPECT_EQ(decode(stream, bits), bitsOf(bits)) << n;
            shortStreams++;
        }
    }
    // The lengths are fixed by the seed and the coder's exact output: 19 of
    // the 40 inputs give streams under four bytes.
    EXPECT_EQ(shortStreams, 19);
}

TEST(ArithCoder, RandomBitsRoundTrip) {
    std::mt19937 rng(1);
    struct Case {
        const char* name;
        bool followsP;  // bits drawn with their probability, or uniform
    };
    for (const Case c : {Case{"bits follow p", true}, Case{"bits ignore p", false}}) {
        SCOPED_TRACE(c.name);
        std::vector<CodedBit> bits(1000000);
        for (CodedBit& b : bits) {
            b.p = 1 + rng() % 4095;
            b.bit = c.followsP ? int(rng() % 4096 < b.p) : int(rng() & 1);
        }
        const Bytes stream = encode(bits);
        EXPECT_GT(stream.size(), 65536u);  // grows the first buffer
        EXPECT_EQ(decode(stream, bits), bitsOf(bits));
    }
}

// 4 bytes per bit: 128 MiB of stream, more than the cap allows. Exits with 0
// when the flush reports the lost stream.
void encodePastTheCap() {
    if (!capAddressSpace(uint64_t(64) << 20)) std::_Exit(2);
    ArithEncoder encoder;
    if (ppmc::isError(startEncoder(encoder, nullptr, nullptr, 0))) std::_Exit(3);
    for (int i = 0; i < (32 << 20); i++) encodeBit(encoder, 1, 0);
    const ppmc::Code flushed = flushEncoder(encoder);
    releaseEncoder(encoder);
    std::_Exit(flushed == ppmc::Code::OUT_OF_MEMORY ? 0 : 1);
}

// Memory that runs out while the output grows loses the stream; the flush
// says so and nothing aborts. Run in a child whose address space is capped.
TEST(ArithCoderDeathTest, FailedGrowthIsReported) {
    if (!RUN_LIMITS) GTEST_SKIP() << "needs an address-space limit (POSIX resource limits)";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory up front; no address-space cap";
#endif
    EXPECT_EXIT(encodePastTheCap(), testing::ExitedWithCode(0), "");
}

}  // namespace
