// The steps of a block taken one by one on 36 bytes of values 0..3 with
// counts 21/10/4/1 (the vector p01 in tests/data/fse-vectors, whose 11-byte
// block the FSE 0.9.0 library wrote), small enough to check every table by
// hand, plus the table-log choice and the error values.
#include <gtest/gtest.h>

#include <cstring>

#include "fse.h"
#include "fse_error.h"
#include "fse_header.h"
#include "fse_histogram.h"
#include "fse_normalize.h"
#include "fse_reference.h"
#include "fse_tables.h"
#include "fse_test_support.h"

namespace {

// 36 bytes: 21 zeros, 10 ones, 4 twos and one 3.
const Bytes EXAMPLE = {0, 1, 1, 0, 2, 0, 1, 0, 0, 1, 3, 0, 0, 1, 0, 2, 0, 0,
                       1, 0, 1, 0, 0, 2, 0, 0, 1, 0, 0, 1, 0, 2, 0, 1, 0, 0};
const Bytes EXAMPLE_BLOCK = {0x40, 0xd5, 0x00, 0x2c, 0x08, 0xe1, 0x88, 0x5c, 0xb4, 0x66, 0x27};
constexpr unsigned EXAMPLE_TL = 5;
// The counts scaled to 32 cells (table log 5). 19 + 8 + 4 = 31, and -1 marks symbol 3 as taking a
// single cell, which makes 32.
const int16_t EXAMPLE_NORM[4] = {19, 8, 4, -1};

TEST(FseSmallBlock, HistogramTableLogAndNormalisation) {
    fse::Histogram h;
    fse::histogram(&h, EXAMPLE.data(), EXAMPLE.size());
    EXPECT_EQ(h.count[0], 21u);
    EXPECT_EQ(h.count[1], 10u);
    EXPECT_EQ(h.count[2], 4u);
    EXPECT_EQ(h.count[3], 1u);
    EXPECT_EQ(h.maxSymbol, 3u);
    EXPECT_EQ(h.maxCount, 21u);

    // 36 input bytes with largest symbol 3 give table log 5, so the table has 32 cells.
    ASSERT_EQ(fse::chooseTableLog(EXAMPLE.size(), h.maxSymbol), EXAMPLE_TL);
    fse::Norm norm;
    ASSERT_EQ(fse::normalize(norm, EXAMPLE_TL, h.count, EXAMPLE.size(), h.maxSymbol), ppmc::Code::OK);
    for (unsigned s = 0; s < 4; s++) EXPECT_EQ(norm[s], EXAMPLE_NORM[s]) << "symbol " << s;
}

TEST(FseSmallBlock, HeaderWrittenAndReadBack) {
    fse::Norm norm = {};
    std::memcpy(norm, EXAMPLE_NORM, sizeof EXAMPLE_NORM);
    uint8_t header[8];
    size_t headerSize = 0;
    ASSERT_EQ(fse::writeHeader(header, sizeof header, norm, 3, EXAMPLE_TL, &headerSize), ppmc::Code::OK);
    // The description of the four symbols fits in three bytes, and they match the first three
    // bytes of the block.
    ASSERT_EQ(headerSize, 3u);
    EXPECT_EQ(Bytes(header, header + 3), Bytes(EXAMPLE_BLOCK.begin(), EXAMPLE_BLOCK.begin() + 3));

    fse::Header h;
    ASSERT_EQ(fse::readHeader(&h, EXAMPLE_BLOCK.data(), EXAMPLE_BLOCK.size()), ppmc::Code::OK);
    EXPECT_EQ(h.tableLog, EXAMPLE_TL);
    EXPECT_EQ(h.maxSymbol, 3u);
    // length is the header's byte count, which is where the bitstream starts.
    EXPECT_EQ(h.length, 3u);
    for (unsigned s = 0; s < 4; s++) EXPECT_EQ(h.norm[s], EXAMPLE_NORM[s]) << "symbol " << s;
}

TEST(FseSmallBlock, SpreadAndDecodingTable) {
    fse::Norm norm = {};
    std::memcpy(norm, EXAMPLE_NORM, sizeof EXAMPLE_NORM);
    // Symbol 3, the -1 entry, sits alone in the last cell; the others are spread so that 19 cells
    // hold 0, 8 hold 1 and 4 hold 2.
    const uint8_t symbol[32] = {0, 0, 0, 1, 2, 0, 0, 0, 1, 2, 0, 0, 1, 1, 0, 0,
                                0, 1, 2, 0, 0, 1, 1, 0, 0, 0, 1, 2, 0, 0, 0, 3};
    // A symbol's cells, in order, take the states count, count+1 and so on. Cell 0 is symbol 0's
    // first, with state 19 and highest bit 4, so it reads 5 − 4 = 1 bit and its base is 19·2 − 32
    // = 6. States 32 to 37 read no bits and have bases 0 to 5. Symbol 3's one cell has state 1,
    // reads all 5 bits and has base 0.
    const uint8_t nbBits[32] = {1, 1, 1, 2, 3, 1, 1, 1, 2, 3, 1, 1, 2, 2, 1, 1,
                                1, 2, 3, 1, 1, 2, 2, 0, 0, 0, 2, 3, 0, 0, 0, 5};
    const uint16_t base[32] = {6,  8,  10, 0,  0,  12, 14, 16, 4, 8, 18, 20, 8, 12, 22, 24,
                               26, 16, 16, 28, 30, 20, 24, 0,  1, 2, 28, 24, 3, 4,  5,  0};
    uint8_t cells[32];
    fse::spreadSymbols(cells, norm, 3, EXAMPLE_TL);
    EXPECT_EQ(Bytes(cells, cells + 32), Bytes(symbol, symbol + 32));

    fse::DecodeCell table[32];
    fse::buildDecodeTable(table, norm, 3, EXAMPLE_TL);
    for (unsigned u = 0; u < 32; u++) {
        SCOPED_TRACE(u);
        EXPECT_EQ(table[u].symbol, symbol[u]);
        EXPECT_EQ(table[u].nbBits, nbBits[u]);
        EXPECT_EQ(table[u].base, base[u]);
    }

    // The encoder starts a symbol in its lowest cell.
    fse::EncodeTable enc;
    fse::buildEncodeTable(&enc, norm, 3, EXAMPLE_TL);
    const uint32_t firstCell[4] = {0, 3, 4, 31};
    // Encoder states run from 32 to 63, the table size plus a cell index; symbol 3 starts at 32 +
    // 31 = 63.
    for (unsigned s = 0; s < 4; s++) EXPECT_EQ(fse::startState(&enc, s), 32 + firstCell[s]);
}

TEST(FseSmallBlock, BlockAndDecode) {
    Bytes block(FSE_CAPACITY);
    // The 36 bytes must compress to exactly the 11-byte block and decode back to themselves.
    ASSERT_EQ(FSE_compress(block.data(), block.size(), EXAMPLE.data(), EXAMPLE.size()), 11u);
    block.resize(11);
    EXPECT_EQ(block, EXAMPLE_BLOCK);

    Bytes decoded(FSE_CAPACITY);
    ASSERT_EQ(FSE_decompress(decoded.data(), decoded.size(), block.data(), block.size()), 36u);
    decoded.resize(36);
    EXPECT_EQ(decoded, EXAMPLE);
}

TEST(FseTableLog, FollowsSizeAndLargestSymbol) {
    struct Case {
        size_t n;
        unsigned maxSymbol;
        unsigned tl;
    };
    // 8192 and 8193 with the same largest symbol give 10 and 11, which pins one size step; {36, 3,
    // 5} is the example above.
    const Case cases[] = {
        {3, 1, 11},     {4, 1, 11},       {5, 1, 5},     {32, 95, 6},    {100, 3, 5},
        {1000, 200, 9}, {2048, 7, 8},     {2049, 31, 9}, {4096, 189, 9}, {8192, 5, 10},
        {8193, 5, 11},  {60000, 255, 11}, {36, 3, 5},    {300, 255, 9},  {129, 255, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fse::chooseTableLog(c.n, c.maxSymbol), c.tl) << "n " << c.n << " m " << c.maxSymbol;
}

TEST(FseErrors, ValuesAndNames) {
    struct Case {
        ppmc::Code code;
        const char* text;
    };
    const Case cases[] = {
        {ppmc::Code::FSE_GENERIC, "Error (generic)"},
        {ppmc::Code::FSE_DST_SIZE_TOO_SMALL, "Destination buffer is too small"},
        {ppmc::Code::FSE_SRC_SIZE_WRONG, "Src size is incorrect"},
        {ppmc::Code::FSE_CORRUPTION_DETECTED, "Corrupted block detected"},
        {ppmc::Code::FSE_TABLE_LOG_TOO_LARGE, "tableLog requires too much memory : unsupported"},
        {ppmc::Code::FSE_MAX_SYMBOL_VALUE_TOO_LARGE, "Unsupported max Symbol Value : too large"},
        {ppmc::Code::FSE_MAX_SYMBOL_VALUE_TOO_SMALL, "Specified maxSymbolValue is too small"},
        {ppmc::Code::FSE_WORKSPACE_TOO_SMALL, "workspace buffer is too small"},
    };
    unsigned k = 1;
    for (const Case& c : cases) {
        const size_t value = fse::errorResult(c.code);
        // The k-th code is the k-th largest size_t: FSE_GENERIC is ~0, FSE_DST_SIZE_TOO_SMALL is
        // ~0 − 1, and so on down to ~0 − 7.
        EXPECT_EQ(value, ~size_t{0} - (k - 1)) << k;
        EXPECT_TRUE(FSE_isError(value));
        EXPECT_STREQ(FSE_getErrorName(value), c.text);
        EXPECT_EQ(fse::codeOfResult(value), c.code) << k;
        EXPECT_STREQ(fse::errorName(c.code), c.text);
        k++;
    }
    // ~0 − 8 lies just below the last error value, so it is the largest result still read as a
    // size.
    for (size_t ok : {size_t{0}, size_t{1}, size_t{60000}, ~size_t{0} - 8}) {
        EXPECT_FALSE(FSE_isError(ok));
        EXPECT_STREQ(FSE_getErrorName(ok), "No error detected");
    }
}

// The table-driven encoder against a bit-at-a-time one built on the plain
// definition of the coding step, over odd and even sizes and all table logs.
TEST(FseEncoder, MatchesPlainBitstream) {
    Rng rng{0x9e3779b97f4a7c15ull};
    const Shape shapes[] = {Shape::SMALL_ALPHABET, Shape::GEOMETRIC, Shape::DOMINANT, Shape::ALL_VALUES,
                            Shape::TWO_LEVEL};
    for (int round = 0; round < 300; round++) {
        const size_t n = 3 + rng.below(round < 200 ? 300 : 20000);
        const Bytes in = makeInput(rng, shapes[round % 5], n);
        fse::Histogram h;
        fse::histogram(&h, in.data(), n);
        // Input of one repeated byte is skipped, since it has no stream to compare.
        if (h.maxCount == n) continue;
        const unsigned tl = fse::chooseTableLog(n, h.maxSymbol);
        fse::Norm norm;
        ASSERT_EQ(fse::normalize(norm, tl, h.count, n, h.maxSymbol), ppmc::Code::OK);
        uint8_t header[1024];
        size_t headerSize = 0;
        ASSERT_EQ(fse::writeHeader(header, sizeof header, norm, h.maxSymbol, tl, &headerSize),
                  ppmc::Code::OK);

        const Bytes stream = referenceStream(in.data(), n, norm, h.maxSymbol, tl);
        Bytes block(FSE_CAPACITY);
        const size_t r = FSE_compress(block.data(), block.size(), in.data(), n);
        const size_t total = headerSize + stream.size();
        // The cases where the test expects FSE_compress to return 0 and not a block: a block no
        // shorter than n − 1 bytes, every byte value occurring at most once, or the most frequent
        // value under 1/128 of the input.
        if (total >= n - 1 || h.maxCount == 1 || h.maxCount < (n >> 7)) {
            EXPECT_EQ(r, 0u);
            continue;
        }
        ASSERT_EQ(r, total) << "n " << n;
        // The header must match the one writeHeader wrote, and the rest must match the
        // bit-at-a-time stream.
        EXPECT_EQ(Bytes(block.begin(), block.begin() + headerSize), Bytes(header, header + headerSize));
        EXPECT_EQ(Bytes(block.begin() + headerSize, block.begin() + r), stream) << "n " << n;
    }
}

}  // namespace
