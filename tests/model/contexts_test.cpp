// Mixer context words, slot values, rate shifts and the edge rule of the
// neighbourhood, against worked values.
#include <gtest/gtest.h>

#include <vector>

#include "contexts.h"
#include "model.h"
#include "neighbourhood.h"

using cm::buildContexts;
using cm::CHANNEL_B;
using cm::CHANNEL_G;
using cm::CHANNEL_R;
using cm::Model;
using cm::Neighbourhood;
using cm::rateShift;
using cm::readNeighbourhood;
using cm::SLOT_STRIDE;

namespace {

// The 9 x 9 image tests/data/cm-golden/example9x9.ppm, whose container and
// trace were written by independent implementations, in the model's channel
// order (R, B, G): channel c at (x, y) is (17 x + 9 y + 40 c + (x y) % 7) % 256.
std::vector<uint8_t> exampleImage() {
    // Byte offset c of each pixel is channel c; for example, channel 0 at (1, 1) is (17 + 9 + 0 +
    // 1 % 7) % 256 = 27.
    std::vector<uint8_t> img(9 * 9 * 3);
    for (uint32_t y = 0; y < 9; y++)
        for (uint32_t x = 0; x < 9; x++)
            for (uint32_t c = 0; c < 3; c++)
                img[(y * 9 + x) * 3 + c] = uint8_t((17 * x + 9 * y + 40 * c + (x * y) % 7) % 256);
    return img;
}

// A slot of index k with value v is stored as v × SLOT_STRIDE + k, so the remainder must equal k
// and the quotient is the value that is kept.
std::vector<int32_t> slotValues(const Model& m) {
    std::vector<int32_t> v;
    for (int32_t k = 0; k < m.slotCount; k++) {
        EXPECT_EQ(m.slots[k] % SLOT_STRIDE, uint32_t(k));
        v.push_back(int32_t(m.slots[k] / SLOT_STRIDE));
    }
    return v;
}

// Every test in this file shares this record and reads it only after its own buildContexts call.
Model model;  // only the per-sample fields are used here; no tables

TEST(Contexts, ExampleImageAtColumn5Row6) {
    const std::vector<uint8_t> img = exampleImage();
    struct Case {
        int32_t channel;
        uint32_t mixerContext;
        std::vector<int32_t> slots;
    };
    // G has 37 slots while B and R have 44 each, and G's mixer context differs from theirs only in
    // bit 6 (0x40).
    const Case cases[] = {
        {CHANNEL_G, 0xBDAE3, {221,  221,  221, 220, 221,  220, 212, 216, 205, 214, 214, 220,  216,
                              219,  207,  218, 220, 204,  225, 221, 244, 189, 10,  157, 3046, 3307,
                              3637, 2803, 199, 228, 3294, 176, 134, 0,   220, 230, 192}},
        {CHANNEL_B, 0xBDAA3, {181,  181, 181, 181, 181, 180, 172, 176, 165, 174,  174,  180, 176,  181, 181,
                              180,  180, 180, 181, 228, 180, 236, 255, 180, 2386, 2647, 221, 2153, 181, 180,
                              3498, 180, 180, 0,   204, 212, 152, 178, 176, 182,  172,  180, 180,  189}},
        {CHANNEL_R, 0xBDAA3, {141,  141, 141, 141, 141, 140, 132, 136, 141, 141,  134,  140,  140,  141, 396,
                              140,  140, 140, 141, 228, 181, 236, 255, 221, 1726, 1987, 2926, 1503, 141, 140,
                              3463, 140, 140, 0,   164, 172, 112, 138, 134, 142,  132,  140,  140,  140}},
    };
    for (const Case& c : cases) {
        // Each call rebuilds the contexts for one channel at column 5, row 6 of the same image;
        // the channel is printed when a check fails.
        buildContexts(model, img.data(), 9, 9, c.channel, 5, 6);
        EXPECT_EQ(model.mixerContext, c.mixerContext) << c.channel;
        EXPECT_EQ(slotValues(model), c.slots) << c.channel;
    }
}

TEST(Contexts, RateShiftSchedule) {
    struct Case {
        uint32_t row;
        int32_t shifts[8];
    };  // bits 7..0
    // Rows 6 and 8 give the same shifts, as do 81 and 100, and 641 and 100000. In these cases no
    // shift falls as the row grows, and every shift stays between 4 and 8.
    const Case cases[] = {
        {0, {5, 4, 4, 4, 4, 4, 5, 5}},      {6, {5, 5, 4, 4, 5, 5, 6, 6}},   {8, {5, 5, 4, 4, 5, 5, 6, 6}},
        {9, {6, 5, 5, 4, 5, 6, 6, 6}},      {80, {6, 6, 6, 6, 6, 6, 7, 6}},  {81, {7, 6, 6, 6, 6, 6, 7, 7}},
        {100, {7, 6, 6, 6, 6, 6, 7, 7}},    {640, {7, 7, 7, 7, 7, 7, 7, 7}}, {641, {7, 7, 7, 7, 7, 7, 8, 7}},
        {100000, {7, 7, 7, 7, 7, 7, 8, 7}},
    };
    // Bit b reads shifts[7 - b]; for example, bit 1 at row 641 expects shifts[6] = 8.
    for (const Case& c : cases)
        for (int32_t bit = 7; bit >= 0; bit--)
            EXPECT_EQ(rateShift(bit, c.row), c.shifts[7 - bit]) << c.row << " bit " << bit;
}

TEST(Contexts, FirstSampleOfTheGPlane) {
    // All three samples are 77, yet only slots 26 and 35 end up nonzero, so no sample value
    // reaches a slot at this position.
    const std::vector<uint8_t> img(3, 77);
    buildContexts(model, img.data(), 1, 1, CHANNEL_G, 0, 0);
    EXPECT_EQ(model.mixerContext, 0u);
    std::vector<int32_t> expected(37, 0);
    expected[26] = 2048;
    expected[35] = 2;
    EXPECT_EQ(slotValues(model), expected);
}

TEST(Contexts, DivisionsTruncateTowardZero) {
    // WW = 1 needs x = 2: 3 x 1 image, B(0,0) = 1, G(2,0) = 10, all else 0.
    std::vector<uint8_t> img(3 * 3, 0);
    img[0 * 3 + CHANNEL_B] = 1;
    img[2 * 3 + CHANNEL_G] = 10;
    // Coding B at x = 2 makes B(0,0) the sample two to the left, which is why the image must be
    // three wide.
    buildContexts(model, img.data(), 3, 1, CHANNEL_B, 2, 0);
    // C++ division truncates -3 / 6 to 0 where rounding down would give -1; the test's expected
    // values rely on truncation.
    EXPECT_EQ(slotValues(model)[15], 10);  // pE = div(-3, 6) = 0
    EXPECT_EQ(slotValues(model)[42], 0);
}

TEST(Contexts, RatioSlotsDivideByAtLeastOne) {
    // B plane at (0, 1) of a 1 x 2 image: N = B(0,0), gN = G(0,0) = 0, g = G(0,1).
    struct Case {
        uint8_t n, g;
        int32_t slot37;
    };
    // N = 0 expects 0 and N = 1 expects 254, the same value as N = g = 200, so in these cases slot
    // 37 stays within 0..254.
    const Case cases[] = {{3, 5, 14}, {200, 200, 254}, {0, 255, 0}, {1, 255, 254}};
    for (const Case& c : cases) {
        std::vector<uint8_t> img(2 * 3, 0);
        // Byte CHANNEL_B is B of pixel (0,0) and byte 3 + CHANNEL_G is G of pixel (0,1); every
        // other byte stays 0.
        img[CHANNEL_B] = c.n;
        img[3 + CHANNEL_G] = c.g;
        buildContexts(model, img.data(), 1, 2, CHANNEL_B, 0, 1);
        EXPECT_EQ(slotValues(model)[37], c.slot37) << int(c.n) << " " << int(c.g);
    }
}

TEST(Contexts, LastPlaneSlot14StaysInItsRows) {
    std::vector<uint8_t> img(4 * 4 * 3);
    for (uint32_t seed = 0; seed < 50; seed++) {
        // A multiplicative hash of the byte index, offset by the seed, gives 50 different images;
        // each is checked at all 16 positions, borders included.
        for (size_t i = 0; i < img.size(); i++) img[i] = uint8_t((i * 2654435761u + seed * 40503u) >> 13);
        for (uint32_t y = 0; y < 4; y++)
            for (uint32_t x = 0; x < 4; x++) {
                buildContexts(model, img.data(), 4, 4, CHANNEL_R, x, y);
                const int32_t v = int32_t(model.slots[14] / SLOT_STRIDE);
                // Whatever the samples are, slot 14's value must stay within 256..508.
                EXPECT_GE(v, 256);
                EXPECT_LE(v, 508);
            }
    }
}

TEST(Contexts, MixerContextColumnBucketOfAWideImage) {
    const std::vector<uint8_t> img(70 * 3, 0);
    buildContexts(model, img.data(), 70, 1, CHANNEL_G, 69, 0);
    // Only the low six bits are checked: at column 69 of a 70-wide image they are all ones.
    EXPECT_EQ(model.mixerContext & 63, 63u);
}

// Every sample distinct and nonzero, so a wrong position shows.
std::vector<uint8_t> labelledImage(uint32_t w, uint32_t h) {
    std::vector<uint8_t> img(size_t(w) * h * 3);
    // Values run 1..251 and then repeat. The 7 × 6 image has 126 bytes and the 4 × 3 image has 36,
    // so every sample in them is distinct and none is 0, which an out-of-image read would return.
    for (size_t i = 0; i < img.size(); i++) img[i] = uint8_t(1 + i % 251);
    return img;
}

uint8_t sampleAt(const std::vector<uint8_t>& img, uint32_t w, int32_t c, uint32_t x, uint32_t y) {
    // The size_t cast keeps the row product from wrapping; with w = 7, pixel (1, 1) starts at byte
    // (7 + 1) × 3 = 24.
    return img[(size_t(y) * w + x) * 3 + uint32_t(c)];
}

TEST(Neighbourhood, EdgeRuleAndItsExceptions) {
    const uint32_t w = 7, h = 6;
    const std::vector<uint8_t> img = labelledImage(w, h);
    Neighbourhood n;
    struct Case {
        const char* what;
        int32_t channel;
        uint32_t x, y;
        // A pointer to member picks which Neighbourhood field a case checks, so one loop covers
        // every field.
        int32_t Neighbourhood::*field;
        int32_t expected;
    };
    // W5 is five columns left. At x = 0, row 0, the G plane reads 0, B reads G's last row and R
    // reads B's last row. At a later row it reads the row above at column w - 5, here 7 - 5 = 2.
    // Inside a row it reads 0 up to x = 4 and reads column 0 at x = 5.
    const Case cases[] = {
        {"W5 at x=0, row 0 of G", CHANNEL_G, 0, 0, &Neighbourhood::W5, 0},
        {"W5 at x=0, row 0 of B", CHANNEL_B, 0, 0, &Neighbourhood::W5,
         sampleAt(img, w, CHANNEL_G, w - 5, h - 1)},
        {"W5 at x=0, row 0 of R", CHANNEL_R, 0, 0, &Neighbourhood::W5,
         sampleAt(img, w, CHANNEL_B, w - 5, h - 1)},
        {"W5 at x=0, row 3 of R", CHANNEL_R, 0, 3, &Neighbourhood::W5, sampleAt(img, w, CHANNEL_R, w - 5, 2)},
        {"W5 at x=4", CHANNEL_B, 4, 3, &Neighbourhood::W5, 0},
        {"W5 at x=5", CHANNEL_B, 5, 3, &Neighbourhood::W5, sampleAt(img, w, CHANNEL_B, 0, 3)},
        {"bN at x=0", CHANNEL_R, 0, 2, &Neighbourhood::bN, 0},
        {"bN at x=1", CHANNEL_R, 1, 2, &Neighbourhood::bN, sampleAt(img, w, CHANNEL_B, 1, 1)},
        {"bNW at x=1", CHANNEL_R, 1, 2, &Neighbourhood::bNW, 0},
        {"bNW at x=2", CHANNEL_R, 2, 2, &Neighbourhood::bNW, sampleAt(img, w, CHANNEL_B, 1, 1)},
        {"bNE at the last column", CHANNEL_R, w - 1, 2, &Neighbourhood::bNE, 0},
        {"gE at the last column", CHANNEL_B, w - 1, 2, &Neighbourhood::gE, 0},
        {"gS in the last row", CHANNEL_B, 3, h - 1, &Neighbourhood::gS, 0},
        {"gS above the last row", CHANNEL_R, 3, h - 2, &Neighbourhood::gS,
         sampleAt(img, w, CHANNEL_G, 3, h - 1)},
        {"NE4 off the right edge", CHANNEL_G, 3, 2, &Neighbourhood::NE4, 0},
        {"NE4 inside", CHANNEL_G, 2, 2, &Neighbourhood::NE4, sampleAt(img, w, CHANNEL_G, 6, 1)},
        {"N5 above the top", CHANNEL_G, 2, 4, &Neighbourhood::N5, 0},
        {"N5 inside", CHANNEL_B, 2, 5, &Neighbourhood::N5, sampleAt(img, w, CHANNEL_B, 2, 0)},
        {"gN3EEE", CHANNEL_B, 1, 4, &Neighbourhood::gN3EEE, sampleAt(img, w, CHANNEL_G, 4, 1)},
        {"W4 off the left edge", CHANNEL_G, 3, 1, &Neighbourhood::W4, 0},
    };
    for (const Case& c : cases) {
        // Each call refills n for one position, so a field left over from an earlier case cannot
        // make a check pass.
        readNeighbourhood(n, img.data(), w, h, c.channel, c.x, c.y);
        EXPECT_EQ(n.*c.field, c.expected) << c.what;
    }
    // Narrower than 5: W5 at column 0 is always 0.
    const std::vector<uint8_t> narrow = labelledImage(4, 3);
    readNeighbourhood(n, narrow.data(), 4, 3, CHANNEL_R, 0, 2);
    EXPECT_EQ(n.W5, 0);
}

}  // namespace
