// Arithmetic coder: the exact bytes of small streams, block boundaries, input
// shorter than the decoder's first read, and round trips of random bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "arith.h"

using arith::ArithDecoder;
using arith::ArithEncoder;

namespace {

using Bytes = std::vector<uint8_t>;

struct CodedBit {
    int bit;
    uint32_t p;
};

// Coder records hold 64 KiB blocks; keep them off the stack.
ArithEncoder encoder;
ArithDecoder decoder;

Bytes readAll(FILE* f) {
    Bytes bytes;
    rewind(f);
    for (int c; (c = getc(f)) != EOF;) bytes.push_back(uint8_t(c));
    return bytes;
}

Bytes encode(const std::vector<CodedBit>& bits) {
    FILE* out = tmpfile();
    startEncoder(encoder, out, nullptr);
    for (const CodedBit& b : bits) encodeBit(encoder, b.bit, b.p);
    EXPECT_TRUE(flushEncoder(encoder));
    Bytes bytes = readAll(out);
    fclose(out);
    return bytes;
}

// Decodes with the probabilities of bits and returns the bits that come out.
std::vector<int> decode(const Bytes& stream, const std::vector<CodedBit>& bits) {
    FILE* in = tmpfile();
    if (!stream.empty()) fwrite(stream.data(), 1, stream.size(), in);
    rewind(in);
    startDecoder(decoder, in, nullptr);
    std::vector<int> out;
    for (const CodedBit& b : bits) out.push_back(decodeBit(decoder, b.p));
    fclose(in);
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

TEST(ArithCoder, FullBlockIsWrittenDuringCoding) {
    // Each 1 at p=0 shifts out exactly four bytes: 16,384 of them fill one
    // 65,536-byte block, which goes out before the flush adds one more byte.
    const std::vector<CodedBit> bits(16384, CodedBit{1, 0});
    FILE* out = tmpfile();
    startEncoder(encoder, out, nullptr);
    for (const CodedBit& b : bits) encodeBit(encoder, b.bit, b.p);
    EXPECT_EQ(encoder.fill, 0u);
    fflush(out);
    EXPECT_EQ(ftell(out), 65536);
    EXPECT_TRUE(flushEncoder(encoder));
    const Bytes stream = readAll(out);
    fclose(out);
    EXPECT_EQ(stream.size(), 65537u);
    EXPECT_EQ(decode(stream, bits), bitsOf(bits));
}

TEST(ArithCoder, MissingInputReadsAsFF) {
    struct Case {
        Bytes stream;
        uint32_t x;
    };
    const Case cases[] = {{{}, 0xFFFFFFFF}, {{0x12}, 0x12FFFFFF}, {{0x12, 0x34, 0x56}, 0x123456FF}};
    for (const Case& c : cases) {
        FILE* in = tmpfile();
        if (!c.stream.empty()) fwrite(c.stream.data(), 1, c.stream.size(), in);
        rewind(in);
        startDecoder(decoder, in, nullptr);
        EXPECT_EQ(decoder.x, c.x);
        fclose(in);
    }
    // Short streams decode: their missing bytes are exactly the 0xFF fill.
    std::mt19937 rng(9);
    for (int n = 0; n < 40; n++) {
        std::vector<CodedBit> bits;
        for (int i = 0; i < n; i++) bits.push_back({int(rng() & 1), uint32_t(1 + rng() % 4095)});
        const Bytes stream = encode(bits);
        if (stream.size() < 4) {
            EXPECT_EQ(decode(stream, bits), bitsOf(bits)) << n;
        }
    }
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
        EXPECT_GT(stream.size(), 65536u);  // crosses block boundaries both ways
        EXPECT_EQ(decode(stream, bits), bitsOf(bits));
    }
}

TEST(ArithCoder, FailedBlockWriteIsReported) {
    FILE* out = fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    setvbuf(out, nullptr, _IONBF, 0);
    startEncoder(encoder, out, nullptr);
    for (int i = 0; i < 16384; i++) encodeBit(encoder, 1, 0);
    EXPECT_FALSE(flushEncoder(encoder));
    fclose(out);
}

}  // namespace
