/*
 * Turns the already-coded neighbourhood of one sample into a mixer context word and a set of
 * predicted values, one per slot. computeContexts reads the neighbourhood, buckets the column and
 * row, packs the mixer word, then fills the slot array with the G formulas, or with the B formulas
 * that R partly overrides, and storeSlots finishes the entries. buildContexts wraps this for the
 * Model and carries over the slots a plane leaves unused. B and R read G samples at the same
 * position, and R reads B samples, so those planes must already be coded.
 */
#include "contexts.h"

#include "neighbourhood.h"
#include "slot_finish.h"

namespace cm {

namespace {

// Holds a prediction to a byte, e.g. clip(-7) = 0 and clip(300) = 255.
inline int32_t clip(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int32_t min2(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t max2(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t absDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// v held within the range spanned by four neighbours.
inline int32_t clampTo(int32_t v, int32_t a, int32_t b, int32_t c, int32_t d) {
    // Example: W = 100 and WW = 90 give 2W - WW = 110; neighbours 100, 95, 105 and 108 span
    // 95..108, so 108 is returned.
    const int32_t lo = min2(min2(a, b), min2(c, d));
    const int32_t hi = max2(max2(a, b), max2(c, d));
    return v < lo ? lo : (v > hi ? hi : v);
}

// Ratio of a sample to its G neighbour applied to g, held at 255; a G value
// of 0 divides by 1.
inline int32_t ratio(int32_t v, int32_t g, int32_t gRef) { return min2(v * g / max2(gRef, 1), 255); }

// Column bucket in bits 0..5, top two bits of the mean of W and NE in bits 6..7, row bucket in
// bits 8..11, eight neighbour comparisons in bits 12..19. E.g. W = 200 and NE = 100 give mean 150,
// and 150 & 0xC0 = 128 sets only bit 7.
uint32_t mixerContextWord(const Neighbourhood& n, uint32_t colBucket, uint32_t rowBucket) {
    uint32_t mc = colBucket;
    mc |= uint32_t((n.W + n.NE) / 2) & 0xC0;
    mc |= rowBucket << 8;
    mc |= uint32_t(absDiff(n.W, n.N) > 3) << 12;
    mc |= uint32_t(n.N < n.W) << 13;
    mc |= uint32_t(n.NW < n.W) << 14;
    mc |= uint32_t(absDiff(n.N, n.NW) > 3) << 15;
    mc |= uint32_t(n.NW < n.N) << 16;
    mc |= uint32_t(absDiff(n.N, n.NE) > 8) << 17;
    mc |= uint32_t(n.NE < n.N) << 18;
    mc |= uint32_t(absDiff(n.W, n.WW) > absDiff(n.N, n.NN)) << 19;
    return mc;
}

// Raw slot values of the G plane.
void firstPlaneSlots(const Neighbourhood& n, int32_t col, int32_t gradbit, int16_t* v) {
    // xNE extends the column ending at NE one row down by a cubic through four samples, and xNEE
    // the column ending at NEE by a quadratic through three, estimating the unseen samples to the
    // east.
    const int32_t xNE = 4 * n.NE - 6 * n.NNE + 4 * n.N3E - n.N4E;
    const int32_t xNEE = 3 * n.NEE - 3 * n.NNEE + n.N3EE;
    v[0] = int16_t(clampTo(2 * n.W - n.WW, n.W, n.N, n.NE, n.NEE));
    v[1] = int16_t(clampTo(2 * n.N - n.NN, n.W, n.N, n.NW, n.NE));
    // Low bit replaced by gradbit, so 201 becomes 200 or 201.
    v[2] = int16_t((clip(n.W + n.N - n.NW) & 0xFE) | gradbit);
    v[3] = int16_t(n.W + n.NE - n.N);
    v[4] = int16_t((n.W + clip(3 * n.NE - 3 * n.NNE + n.N3E)) >> 1);
    v[5] = int16_t(3 * n.W - 3 * n.WW + n.WWW);
    v[6] = int16_t(3 * n.N - 3 * n.NN + n.N3);
    v[7] = int16_t((n.WW + n.NEE) >> 1);
    v[8] = int16_t(n.W);
    v[9] = int16_t(n.N);
    v[10] = int16_t((3 * n.W + 3 * n.N - 2 * n.NW) / 4);
    v[11] = int16_t((10 * n.W - 10 * n.WW + 5 * n.WWW - n.W4 + clampTo(xNE, n.N, n.NE, n.NEE, n.NEEE)) / 5);
    v[12] = int16_t((4 * n.W - 6 * n.NW + 4 * n.NNW - n.N3W + 6 * n.NE - 4 * n.NNEE + n.N3EEE) / 4);
    v[13] = int16_t(n.WW + n.NEE - n.N);
    v[14] = int16_t(n.NN);
    v[15] = int16_t((8 * n.W - 3 * n.WW + clampTo(xNEE, n.NE, n.NEE, n.NEEE, n.NE4)) / 6);
    v[16] = int16_t((6 * n.W - 4 * n.WW + n.WWW + clip(xNE)) / 4);
    v[17] = int16_t((15 * n.N - 20 * n.NN + 15 * n.N3 - 6 * n.N4 + n.N5 +
                     clampTo(2 * n.W - n.NWW, n.W, n.N, n.NW, n.NN)) /
                    6);
    v[18] = int16_t(n.WWW + n.N - n.NWWW);
    v[19] = int16_t(n.NNE);
    v[20] = int16_t(n.NEE);
    v[21] = int16_t(n.WW);
    v[22] = int16_t(n.NEEE);
    v[23] = int16_t(n.W4);
    // Slots 24..30 pack coarsened neighbours into one value: WW = 200 gives (200 & 0xF8) << 4 =
    // 3200, and W = 100 adds 100 >> 1 = 50, giving 3250.
    v[24] = int16_t(((n.WW & 0xF8) << 4) | (n.W >> 1));
    v[25] = int16_t(((n.NN & 0xF8) << 4) | (n.N >> 1));
    v[26] = int16_t(0x800 | ((n.N3 >> 3) << 6) | (n.N >> 2));
    v[27] = int16_t(((n.WWW & 0xFC) << 4) | (n.W >> 2));
    // With col in 0..63, col >> 5 is 0 or 1 and fills the bit that 0xFE clears; in slot 29, col >>
    // 3 (0..7) fills the three bits that 0xF8 clears.
    v[28] = int16_t((n.NW & 0xFE) | (col >> 5));
    v[29] = int16_t((n.NE & 0xF8) | (col >> 3));
    v[30] = int16_t(((n.W & 0xF0) << 4) | (n.N & 0xF0) | (n.NE >> 4));
    v[31] = int16_t(n.NWW);
    v[32] = int16_t(n.W5);
    v[33] = int16_t(n.NE4);
    v[34] = int16_t(n.W + n.WW - n.WWW);
    v[35] = int16_t(n.N + n.NN - n.N3);
    v[36] = int16_t(n.N3);
}

// Raw slot values of the B plane; the R plane starts from these and replaces
// its own.
void laterPlaneSlots(const Neighbourhood& n, int32_t col, int32_t gradbit, int16_t* v) {
    const int32_t xNE = 4 * n.NE - 6 * n.NNE + 4 * n.N3E - n.N4E;
    const int32_t lNE = clip(2 * n.NE - n.NNE);
    const int32_t lgNE = clip(2 * n.gNE - n.gNNE);
    const int32_t lNEE = clip(2 * n.NEE - n.NNEE);
    const int32_t lgNEE = clip(2 * n.gNEE - n.gNNEE);
    const int32_t pE = (lNEE + 8 * n.W - 3 * n.WW) / 6;
    const int32_t g = n.g;
    // Most slots add a G correction to a prediction from this plane: g minus the same prediction
    // made from G neighbours, e.g. W = 80, gW = 90 and g = 100 give 90.
    v[0] = int16_t(n.W + g - n.gW);
    v[1] = int16_t(n.N + g - n.gN);
    v[2] = int16_t((clip(n.W + n.N - n.NW + g - n.gW - n.gN + n.gNW) & 0xFE) | gradbit);
    v[3] = int16_t(n.W + n.NE - n.N + g - n.gW - n.gNE + n.gN);
    v[4] = int16_t((n.W + lNE) >> 1);
    v[5] = int16_t(3 * n.W - 3 * n.WW + n.WWW);
    v[6] = int16_t(3 * n.N - 3 * n.NN + n.N3);
    v[7] = int16_t((n.WW + n.NEE) >> 1);
    v[8] = int16_t(n.W);
    v[9] = int16_t(n.N);
    v[10] = int16_t((3 * n.W + 3 * n.N - 2 * n.NW) / 4);
    v[11] = int16_t(g + (10 * n.W - 10 * n.WW + 5 * n.WWW - n.W4 + lNE) / 5 -
                    (10 * n.gW - 10 * n.gWW + 5 * n.gWWW - n.gW4 + lgNE) / 5);
    v[12] = int16_t((4 * n.W - 6 * n.NW + 4 * n.NNW - n.N3W + 6 * n.NE - 4 * n.NNEE + n.N3EEE) / 4);
    v[13] = int16_t(n.WW + n.NEE - n.N + g + n.gN - n.gWW - n.gNEE);
    v[14] = int16_t(n.NN + g - n.gNN);
    v[15] = int16_t(g + pE - (8 * n.gW - 3 * n.gWW + lgNEE) / 6);
    v[16] = int16_t((6 * n.W - 4 * n.WW + n.WWW + clip(xNE)) / 4);
    v[17] = int16_t(g + (15 * n.N - 20 * n.NN + 15 * n.N3 - 6 * n.N4 + n.N5 + clip(2 * n.W - n.NWW)) / 6 -
                    (15 * n.gN - 20 * n.gNN + 15 * n.gN3 - 6 * n.gN4 + n.gN5 + clip(2 * n.gW - n.gNWW)) / 6);
    v[18] = int16_t(n.WWW + n.N - n.NWWW + g - n.gN - n.gWWW + n.gNWWW);
    v[19] = int16_t(n.gS);
    v[20] = int16_t(n.W + n.gE - g);
    v[21] = int16_t(n.gE);
    v[22] = int16_t(n.NEEE + g - n.gNEEE);
    v[23] = int16_t(n.N + n.gS - g);
    v[24] = int16_t(((n.WW & 0xF8) << 4) | (n.W >> 1));
    v[25] = int16_t(((n.NN & 0xF8) << 4) | (n.N >> 1));
    v[26] = int16_t(g);
    v[27] = int16_t(((n.WWW & 0xFC) << 4) | (n.W >> 2));
    v[28] = int16_t((clip(n.NW + g - n.gNW) & 0xFE) | (col >> 5));
    v[29] = int16_t((clip(n.NE + g - n.gNE) & 0xF8) | (col >> 3));
    v[30] = int16_t(((g & 0xF0) << 4) | (n.N & 0xF0) | (n.W >> 4));
    v[31] = int16_t(n.NWW + g - n.gNWW);
    v[32] = int16_t(n.W5 + g - n.gW5);
    v[33] = int16_t(n.NE4);
    v[34] = int16_t(n.gW);
    v[35] = int16_t(n.gN);
    v[36] = int16_t(n.N3);
    // Scales a neighbour by the change in G: N = 100, g = 60 and gN = 50 give 120, capped at 255.
    v[37] = int16_t(ratio(n.N, g, n.gN));
    v[38] = int16_t(ratio(n.W, g, n.gW));
    v[39] = int16_t(ratio(n.NE, g, n.gNE));
    v[40] = int16_t(n.NE + g - n.gE);
    v[41] = int16_t(n.W + n.N - n.NW);
    v[42] = int16_t(pE);
    v[43] = int16_t(n.gWW);
}

// The R plane also predicts from the B plane, which is complete by then.
void lastPlaneSlots(const Neighbourhood& n, int16_t* v) {
    const int32_t g = n.g;
    // Overwrites ten of the 44 B slots, mostly with predictions corrected by the B samples here
    // and around; slot 12 keeps a G correction.
    v[8] = int16_t(n.W + n.b - n.bW);
    v[9] = int16_t(n.N + n.b - n.bN);
    v[12] = int16_t(g + (6 * n.NE - 4 * n.NNEE + n.N3EEE + 2 * n.W - n.NW) / 4 -
                    (6 * n.gNE - 4 * n.gNNEE + n.gN3EEE + 2 * n.gW - n.gNW) / 4);
    v[14] = int16_t(n.W + n.N - n.NW + n.b - n.bW - n.bN + n.bNW);
    v[20] = int16_t(n.b);
    v[23] = int16_t(g);
    v[26] = int16_t(((n.b & 0xF8) << 4) | (g >> 1));
    v[34] = int16_t(n.bW);
    v[35] = int16_t(n.bN);
    v[43] = int16_t(n.NE + n.b - n.bNE);
}

}  // namespace

void computeContexts(SampleContext& context, const uint8_t* image, uint32_t width, uint32_t height,
                     int32_t channel, uint32_t x, uint32_t y) {
    Neighbourhood n;
    readNeighbourhood(n, image, width, height, channel, x, y);
    // The 64-bit product keeps 64 * x from overflowing; with x < width the bucket is 0..63, e.g. x
    // = 100 and width = 400 give 16. The row bucket is likewise 0..15.
    const uint32_t col = uint32_t(uint64_t(64) * x / width);
    const uint32_t rowBucket = uint32_t(uint64_t(16) * y / height);
    context.mixerContext = mixerContextWord(n, col, rowBucket);

    // Bit 7 of N + NNW - NN - NW: 30 gives 0, and both -10 (0xF6 in two's complement) and 130 give
    // 1.
    const int32_t gradbit = ((n.N + n.NNW - n.NN - n.NW) & 0x80) ? 1 : 0;
    alignas(16) int16_t v[SLOT_LANES] = {};
    if (channel == CHANNEL_G) {
        firstPlaneSlots(n, int32_t(col), gradbit, v);
        storeSlots<FIRST_PLANE_SLOTS>(context, v, FINISH_G);
        return;
    }
    laterPlaneSlots(n, int32_t(col), gradbit, v);
    // R starts from the full B set, so laterPlaneSlots must run before lastPlaneSlots.
    if (channel == CHANNEL_R) lastPlaneSlots(n, v);
    storeSlots<MAX_SLOTS>(context, v, channel == CHANNEL_R ? FINISH_R : FINISH_B);
}

void buildContexts(Model& model, const uint8_t* image, uint32_t width, uint32_t height, int32_t channel,
                   uint32_t x, uint32_t y) {
    SampleContext context{};
    computeContexts(context, image, width, height, channel, x, y);
    // Slots above n keep what they held, as in the Model's own history.
    const int32_t n = context.slotCount;
    // For G, n is 37, so slots 37..43 come from the Model and loadContexts writes them back
    // unchanged; laneBlock is offset by one because lane 0 is the bias, not a slot.
    for (int32_t k = n; k < int32_t(MAX_SLOTS); k++) {
        context.slots[k] = model.slots[k];
        context.laneBlock[k + 1] = model.laneBlock[k + 1];
    }
    loadContexts(model, context);
}

}  // namespace cm
