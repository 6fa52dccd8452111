// LZW fallback codec: exact streams for small inputs, the width schedule and
// clear codes read back by an independent parser, round trips, and decoder
// behaviour on streams the encoder never writes, and the encoder's dictionary
// across clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "lzw.h"
#include "lzw_stream.h"
#include "lzw_table.h"
#include "run_program.h"

using lzw::lzwDecode;
using lzw::lzwEncode;

namespace {

constexpr uint32_t CODES_PER_CYCLE = 65276;  // codes written before a clear

Bytes textBytes(const char* text) { return Bytes(text, text + strlen(text)); }

Bytes randomBytes(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    return bytes;
}

// Every ordered pair of bytes at most once, so each byte after the first ends
// a one-byte string and n bytes give exactly n codes.
Bytes distinctPairs(size_t count) {
    Bytes bytes;
    for (uint32_t a = 0; a < 256; a++) {
        bytes.push_back(uint8_t(a));
        for (uint32_t b = a + 1; b < 256; b++) {
            bytes.push_back(uint8_t(a));
            bytes.push_back(uint8_t(b));
        }
    }
    bytes.resize(count);
    return bytes;
}

Bytes repeatedBlock(size_t blockBytes, size_t totalBytes) {
    const Bytes block = randomBytes(blockBytes, 7);
    Bytes bytes(totalBytes);
    for (size_t i = 0; i < totalBytes; i++) bytes[i] = block[i % blockBytes];
    return bytes;
}

// Checks the parsed stream: clean end, and a clear exactly after every full
// cycle of codes (and nowhere else). Returns the number of clear codes.
uint32_t expectWellFormed(const Bytes& stream) {
    const ParsedStream parsed = parseLzwStream(stream);
    EXPECT_TRUE(parsed.endsCleanly);
    uint32_t clears = 0;
    uint32_t sinceClear = 0;
    for (size_t i = 0; i < parsed.codes.size(); i++) {
        if (parsed.codes[i] == 256) {
            EXPECT_EQ(sinceClear, CODES_PER_CYCLE) << "clear at code " << i;
            EXPECT_EQ(parsed.widths[i], 16u);
            sinceClear = 0;
            clears++;
        } else {
            sinceClear++;
        }
    }
    EXPECT_LT(sinceClear, CODES_PER_CYCLE + 2);
    return clears;
}

TEST(LzwEncode, WorkedExamples) {
    struct Case {
        Bytes input;
        Bytes stream;
    };
    const Case cases[] = {
        {{}, {0x80, 0x80}},
        {{0x41}, {0x20, 0xC0, 0x40}},
        {{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41}, {0x20, 0x90, 0xA0, 0x50, 0x48, 0x08}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeBytes(c.input), c.stream);
        Bytes restored;
        EXPECT_EQ(decodeBytes(c.stream, restored), 0);
        EXPECT_EQ(restored, c.input);
    }
}

// The end code takes the width of the code number after the last code, so it
// is one bit wider when the last code is the last of its width.
TEST(LzwEncode, EndCodeWidthFollowsCodeNumber) {
    const uint32_t lastCodeNumbers[] = {253, 254, 255, 766, 1790, 3838, 7934, 16126, 32510, 65276, 65277};
    for (uint32_t t : lastCodeNumbers) {
        SCOPED_TRACE(t);
        const Bytes input = distinctPairs(t);
        const Bytes stream = encodeBytes(input);
        const ParsedStream parsed = parseLzwStream(stream);
        ASSERT_TRUE(parsed.endsCleanly);
        ASSERT_GE(parsed.codes.size(), 2u);
        const size_t last = parsed.codes.size() - 2;
        EXPECT_EQ(parsed.codes.back(), 257u);
        const bool widens = t != 65277 && widthOfCodeNumber(t + 1) > widthOfCodeNumber(t);
        EXPECT_EQ(parsed.widths.back(), parsed.widths[last] + (widens ? 1 : 0));
        Bytes restored;
        EXPECT_EQ(decodeBytes(stream, restored), 0);
        EXPECT_EQ(restored, input);
    }
}

TEST(LzwRoundTrip, VariedInputs) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        uint32_t minClears;
    };
    const Case cases[] = {
        {"one byte", [] { return Bytes{0xFF}; }, 0},
        {"text",
         [] {
             return textBytes(
                 "It was the best of times, it was the worst of times, it was the age of wisdom.");
         },
         0},
        {"every pair of bytes", [] { return distinctPairs(65536); }, 1},
        {"1 MB random", [] { return randomBytes(1 << 20, 1); }, 10},
        {"1 MB of one byte", [] { return Bytes(1 << 20, 0); }, 0},
        {"10 MB repetitive", [] { return repeatedBlock(4096, 10 << 20); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = c.make();
        const Bytes stream = encodeBytes(input);
        EXPECT_GE(expectWellFormed(stream), c.minClears);
        Bytes restored;
        EXPECT_EQ(decodeBytes(stream, restored), 0);
        EXPECT_TRUE(restored == input);
    }
}

// However many times the encoder's dictionary is cleared, nothing it held
// before is found again: an entry for a byte pair, a first follower and one
// in the hash, made once before the clears.
TEST(LzwDictionary, ClearsForget) {
    auto dictionary = std::make_unique<lzw::LzwDictionary>();
    lzw::startLzwDictionary(*dictionary);
    const uint32_t pair = lzw::directIndex(3, 4), follower = lzw::directIndex(300, 5);
    const uint64_t key = lzw::lzwKey(dictionary->generation, 300, 6);
    const uint32_t slot = lzw::findOrSlot(*dictionary, key);
    dictionary->direct[pair] = lzw::directTag(dictionary->generation, 4) | 258;
    dictionary->direct[follower] = lzw::directTag(dictionary->generation, 5) | 259;
    dictionary->slots[slot] = key << 16 | 260;
    ASSERT_FALSE(lzw::directIsEmpty(dictionary->generation, dictionary->direct[pair]));
    ASSERT_FALSE(lzw::directIsEmpty(dictionary->generation, dictionary->direct[follower]));
    ASSERT_EQ(lzw::findOrSlot(*dictionary, key), slot);
    for (int clears = 1; clears <= 1000; clears++) {
        lzw::clearLzwDictionary(*dictionary);
        ASSERT_TRUE(lzw::directIsEmpty(dictionary->generation, dictionary->direct[pair])) << clears;
        ASSERT_TRUE(lzw::directIsEmpty(dictionary->generation, dictionary->direct[follower])) << clears;
        const uint64_t again = lzw::lzwKey(dictionary->generation, 300, 6);
        ASSERT_TRUE(
            lzw::slotIsEmpty(dictionary->generation, dictionary->slots[lzw::findOrSlot(*dictionary, again)]))
            << clears;
    }
}

TEST(LzwDecode, StreamsTheEncoderNeverWrites) {
    struct Case {
        const char* name;
        std::vector<uint32_t> codes;  // all 9 bits wide
        int status;
        const char* output;
    };
    const Case cases[] = {
        {"first code above nextCode", {300}, 1, ""},
        {"first code equal to nextCode", {258}, 1, ""},
        {"code equal to nextCode after a clear", {65, 256, 258}, 1, "A"},
        {"code above nextCode mid-stream", {65, 66, 261}, 1, "AB"},
        {"code equal to nextCode extends the previous string", {65, 258, 257}, 0, "AAA"},
        {"clear mid-stream starts a new dictionary", {65, 66, 256, 67, 258, 257}, 0, "ABCCC"},
        {"no end code", {65, 66}, 0, "AB"},
        {"bytes after the end code", {65, 257, 66, 67}, 0, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes restored;
        EXPECT_EQ(decodeBytes(packCodes(c.codes, std::vector<uint32_t>(c.codes.size(), 9)), restored),
                  c.status);
        EXPECT_EQ(restored, textBytes(c.output));
    }
}

TEST(LzwDecode, TruncatedStreamKeepsCompleteCodes) {
    const Bytes input = randomBytes(5000, 3);
    const Bytes stream = encodeBytes(input);
    for (size_t cut : {size_t(0), size_t(1), stream.size() / 2, stream.size() - 1}) {
        Bytes restored;
        EXPECT_EQ(decodeBytes(Bytes(stream.begin(), stream.begin() + cut), restored), 0);
        ASSERT_LE(restored.size(), input.size());
        EXPECT_TRUE(std::equal(restored.begin(), restored.end(), input.begin())) << cut;
    }
}

// Without a clear the decoder's dictionary fills up to code 65535 and codes
// grow to 17 bits; a code past the table must be refused.
TEST(LzwDecode, FullDictionaryWithoutClear) {
    std::vector<uint32_t> codes;
    std::vector<uint32_t> widths;
    uint32_t width = 9;
    uint32_t next = 258;
    auto add = [&](uint32_t code) {
        codes.push_back(code);
        widths.push_back(width);
        if (codes.size() > 1 && next <= 0xFFFF) next++;
        if (next + 1 == (uint32_t(1) << width) && next <= 0xFFFF) width++;
    };
    while (next < 65536) add(codes.size() % 2 ? 'B' : 'A');
    ASSERT_EQ(width, 17u);
    add(65535);
    const size_t prefix = codes.size();

    codes.push_back(65536);
    widths.push_back(17);
    Bytes restored;
    EXPECT_EQ(decodeBytes(packCodes(codes, widths), restored), 1);

    codes.resize(prefix);
    widths.resize(prefix);
    codes.push_back(257);
    widths.push_back(17);
    EXPECT_EQ(decodeBytes(packCodes(codes, widths), restored), 0);
    EXPECT_EQ(restored.size(), prefix - 1 + 2);  // one byte per code, then the two-byte string of 65535
}

// Whatever the bytes, the decoder ends with 0 or 1 (memory checkers see any
// access outside its tables).
TEST(LzwDecode, ArbitraryStreamsEnd) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200; i++) {
        Bytes restored;
        const int status = decodeBytes(randomBytes(rng() % 3000, rng()), restored);
        EXPECT_TRUE(status == 0 || status == 1);
    }
    // Mostly acceptable codes at the right widths, so the dictionary grows.
    for (int i = 0; i < 40; i++) {
        std::vector<uint32_t> codes;
        std::vector<uint32_t> widths;
        uint32_t next = 258;
        const uint32_t count = rng() % 20000;
        for (uint32_t t = 1; t <= count; t++) {
            uint32_t code = rng() % (next + 2);
            if (code == 257 || (code == 256 && rng() % 64 != 0)) code = rng() % 256;
            codes.push_back(code);
            widths.push_back(widthOfCodeNumber(next - 257));
            if (code == 256)
                next = 258;
            else if (t > 1)
                next++;
        }
        Bytes restored;
        const int status = decodeBytes(packCodes(codes, widths), restored);
        EXPECT_TRUE(status == 0 || status == 1);
    }
}

// The decoder stops before its output would pass the caller's limit and
// keeps the strings restored up to there.
TEST(LzwDecode, OutputLimit) {
    const Bytes input = randomBytes(300000, 5);
    const Bytes stream = encodeBytes(input);
    struct Case {
        uint64_t maxBytes;
        int status;
    };
    const Case cases[] = {
        {0, 3}, {1, 3}, {input.size() - 1, 3}, {input.size(), 0}, {input.size() + 1, 0}, {UINT64_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        Bytes restored;
        EXPECT_EQ(decodeBytes(stream, restored, c.maxBytes), c.status);
        ASSERT_LE(restored.size(), std::min<uint64_t>(c.maxBytes, input.size()));
        EXPECT_TRUE(std::equal(restored.begin(), restored.end(), input.begin()));
        if (c.status == 0) {
            EXPECT_EQ(restored, input);
        }
    }
    // Limits met exactly by the first string, or missed by one byte.
    Bytes restored;
    EXPECT_EQ(decodeBytes(packCodes({65, 257}, {9, 9}), restored, 1), 0);
    EXPECT_EQ(decodeBytes(packCodes({65, 258, 257}, {9, 9, 9}), restored, 2), 3);
    EXPECT_EQ(restored, textBytes("A"));
}

// Exits with 0 when both directions report the memory that ran out.
void codePastTheCap(const Bytes& input, const Bytes& stream, uint64_t margin) {
    if (!capAddressSpace(margin)) std::_Exit(2);
    platform::OutputBuffer out{};
    const lzw::Code encoded = lzwEncode(input.data(), input.size(), out);
    free(out.bytes);
    out = {};
    const lzw::Code decoded = lzwDecode(stream.data(), stream.size(), UINT64_MAX, out);
    free(out.bytes);
    std::_Exit(encoded == lzw::Code::OUT_OF_MEMORY && decoded == lzw::Code::OUT_OF_MEMORY ? 0 : 1);
}

// Memory that runs out ends either direction with a result, nothing aborts.
// Run in a child whose address space is capped: the encoder gets random
// bytes (which LZW expands) past the cap, the decoder a short stream that
// restores gigabytes (each code one byte longer than the last).
TEST(LzwFailuresDeathTest, OutOfMemoryIsReported) {
    if (!RUN_LIMITS) GTEST_SKIP() << "needs an address-space limit (POSIX resource limits)";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory up front; no address-space cap";
#endif
    constexpr size_t CAP_MARGIN = size_t(32) << 20;
    const Bytes input = randomBytes(CAP_MARGIN, 8);
    std::vector<uint32_t> codes = {65};
    for (uint32_t code = 258; code < 65000; code++) codes.push_back(code);
    std::vector<uint32_t> widths;
    for (uint32_t t = 1; t <= codes.size(); t++) widths.push_back(widthOfCodeNumber(t));
    const Bytes bomb = packCodes(codes, widths);
    EXPECT_EXIT(codePastTheCap(input, bomb, CAP_MARGIN), testing::ExitedWithCode(0), "");
}

}  // namespace
