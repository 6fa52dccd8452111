/*
 * Computes the context of one sample for the CM image model from its neighbourhood. The first
 * piece is a mixer-context word built from column and row buckets and neighbour comparisons. The
 * second is a set of prediction slots whose values depend on the plane. The G plane slots use only
 * G neighbours. B slots add G's local change to B neighbours, and R replaces some of B's slots
 * with predictions from the finished B plane. Each slot value is turned into a slot index and a
 * lane block. buildContexts keeps the model's earlier values for any slot the plane does not fill,
 * then loads the result into the model.
 */
#include "contexts.h"

#include "neighbourhood.h"

namespace {

// Limits a prediction to the 0..255 sample range.
inline int32_t clip(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int32_t min2(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t max2(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t absDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// v held within the range spanned by four neighbours.
inline int32_t clampTo(int32_t v, int32_t a, int32_t b, int32_t c, int32_t d) {
    // For example, clampTo(300, 10, 20, 30, 40) gives 40 and clampTo(5, 10, 20, 30, 40) gives 10.
    const int32_t lo = min2(min2(a, b), min2(c, d));
    const int32_t hi = max2(max2(a, b), max2(c, d));
    return v < lo ? lo : (v > hi ? hi : v);
}

// Ratio of a sample to its G neighbour applied to g; a G value of 0 divides by 1.
inline int32_t ratio(int32_t v, int32_t g, int32_t gRef) {
    // Example: v=100, g=60, gRef=50 gives 6000/50 = 120, and 120 & 0xFE = 120. Large ratios cap at
    // 255, which becomes 254 once the low bit is cleared.
    return min2(v * g / max2(gRef, 1), 255) & 0xFE;
}

// Bit layout: bits 0-5 are the column bucket (below 64), bits 6-7 are the top two bits of
// (W+NE)/2, bits 8-11 are the row bucket (below 16), and bits 12-19 are neighbour comparison
// flags. For W=100 and NE=200, 150 & 0xC0 = 128.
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

void firstPlaneSlots(const Neighbourhood& n, int32_t col, int32_t gradbit, int32_t* v) {
    // Extrapolates the NE column down one row from four rows above with weights 4, -6, 4, -1; xNEE
    // does the same for NEE with weights 3, -3, 1.
    const int32_t xNE = 4 * n.NE - 6 * n.NNE + 4 * n.N3E - n.N4E;
    const int32_t xNEE = 3 * n.NEE - 3 * n.NNEE + n.N3EE;
    // A linear extrapolation such as 2W-WW is kept inside the range of nearby samples, so a steep
    // edge cannot push it far out.
    v[0] = clampTo(2 * n.W - n.WW, n.W, n.N, n.NE, n.NEE);
    v[1] = clampTo(2 * n.N - n.NN, n.W, n.N, n.NW, n.NE);
    // The low bit is cleared and replaced by gradbit, so the same prediction gives two contexts
    // depending on the gradient sign.
    v[2] = (clip(n.W + n.N - n.NW) & 0xFE) | gradbit;
    v[3] = clip(n.W + n.NE - n.N);
    v[4] = (n.W + clip(3 * n.NE - 3 * n.NNE + n.N3E)) >> 1;
    v[5] = clip(3 * n.W - 3 * n.WW + n.WWW) & 0xFC;
    v[6] = clip(3 * n.N - 3 * n.NN + n.N3) & 0xFC;
    v[7] = (n.WW + n.NEE) >> 1;
    v[8] = n.W;
    v[9] = n.N;
    v[10] = clip((3 * n.W + 3 * n.N - 2 * n.NW) / 4) & 0xFE;
    v[11] = clip((10 * n.W - 10 * n.WW + 5 * n.WWW - n.W4 + clampTo(xNE, n.N, n.NE, n.NEE, n.NEEE)) / 5) & 0xFE;
    v[12] = clip((4 * n.W - 6 * n.NW + 4 * n.NNW - n.N3W + 6 * n.NE - 4 * n.NNEE + n.N3EEE) / 4) & 0xFE;
    v[13] = clip(n.WW + n.NEE - n.N);
    v[14] = n.NN;
    v[15] = clip((8 * n.W - 3 * n.WW + clampTo(xNEE, n.NE, n.NEE, n.NEEE, n.NE4)) / 6) & 0xFE;
    v[16] = clip((6 * n.W - 4 * n.WW + n.WWW + clip(xNE)) / 4) & 0xFC;
    v[17] = clip((15 * n.N - 20 * n.NN + 15 * n.N3 - 6 * n.N4 + n.N5 +
                  clampTo(2 * n.W - n.NWW, n.W, n.N, n.NW, n.NN)) / 6) & 0xFC;
    v[18] = clip(n.WWW + n.N - n.NWWW);
    v[19] = n.NNE;
    v[20] = n.NEE;
    v[21] = n.WW;
    v[22] = n.NEEE;
    v[23] = n.W4;
    // Packs WW's top five bits above W>>1 into 12 bits. For example, WW=200 (0xC8) and W=100 give
    // 0xC80 | 50 = 0xCB2.
    v[24] = ((n.WW & 0xF8) << 4) | (n.W >> 1);
    v[25] = ((n.NN & 0xF8) << 4) | (n.N >> 1);
    // The bit 0x800 puts every value of this slot in 0x800..0xFFF, because the rest is at most
    // 0x7C0 | 63 = 0x7FF.
    v[26] = 0x800 | ((n.N3 >> 3) << 6) | (n.N >> 2);
    v[27] = ((n.WWW & 0xFC) << 4) | (n.W >> 2);
    // col is below 64, so col>>5 is 0 or 1 and fills exactly the bit cleared by 0xFE; in the next
    // slot, col>>3 (0..7) fills the three bits cleared by 0xF8.
    v[28] = (n.NW & 0xFE) | (col >> 5);
    v[29] = (n.NE & 0xF8) | (col >> 3);
    v[30] = ((n.W & 0xF0) << 4) | (n.N & 0xF0) | (n.NE >> 4);
    v[31] = n.NWW & 0xFE;
    v[32] = n.W5 & 0xFE;
    v[33] = n.NE4 & 0xFE;
    v[34] = clip(n.W + n.WW - n.WWW) & 0xFC;
    v[35] = (clip(n.N + n.NN - n.N3) & 0xFC) | 2;
    v[36] = n.N3 & 0xFE;
}

// The B plane's slots; the R plane starts from these and replaces its own.
void laterPlaneSlots(const Neighbourhood& n, int32_t col, int32_t gradbit, int32_t* v) {
    const int32_t xNE = 4 * n.NE - 6 * n.NNE + 4 * n.N3E - n.N4E;
    const int32_t lNE = clip(2 * n.NE - n.NNE);
    const int32_t lgNE = clip(2 * n.gNE - n.gNNE);
    const int32_t lNEE = clip(2 * n.NEE - n.NNEE);
    const int32_t lgNEE = clip(2 * n.gNEE - n.gNNEE);
    const int32_t pE = (lNEE + 8 * n.W - 3 * n.WW) / 6;
    const int32_t g = n.g;
    // Later planes predict that the sample changes as G did: W + (g - gW). For example, W=100,
    // gW=90 and g=95 give 105.
    v[0] = clip(n.W + g - n.gW);
    v[1] = clip(n.N + g - n.gN);
    v[2] = (clip(n.W + n.N - n.NW + g - n.gW - n.gN + n.gNW) & 0xFE) | gradbit;
    v[3] = clip(n.W + n.NE - n.N + g - n.gW - n.gNE + n.gN);
    v[4] = (n.W + lNE) >> 1;
    v[5] = clip(3 * n.W - 3 * n.WW + n.WWW) & 0xFC;
    v[6] = clip(3 * n.N - 3 * n.NN + n.N3) & 0xFC;
    v[7] = (n.WW + n.NEE) >> 1;
    v[8] = n.W;
    v[9] = n.N;
    v[10] = clip((3 * n.W + 3 * n.N - 2 * n.NW) / 4) & 0xFE;
    v[11] = clip(g + (10 * n.W - 10 * n.WW + 5 * n.WWW - n.W4 + lNE) / 5 -
                 (10 * n.gW - 10 * n.gWW + 5 * n.gWWW - n.gW4 + lgNE) / 5) & 0xFE;
    v[12] = clip((4 * n.W - 6 * n.NW + 4 * n.NNW - n.N3W + 6 * n.NE - 4 * n.NNEE + n.N3EEE) / 4) & 0xFE;
    v[13] = clip(n.WW + n.NEE - n.N + g + n.gN - n.gWW - n.gNEE);
    v[14] = clip(n.NN + g - n.gNN);
    v[15] = clip(g + pE - (8 * n.gW - 3 * n.gWW + lgNEE) / 6) & 0xFE;
    v[16] = clip((6 * n.W - 4 * n.WW + n.WWW + clip(xNE)) / 4) & 0xFC;
    v[17] = clip(g + (15 * n.N - 20 * n.NN + 15 * n.N3 - 6 * n.N4 + n.N5 + clip(2 * n.W - n.NWW)) / 6 -
                 (15 * n.gN - 20 * n.gNN + 15 * n.gN3 - 6 * n.gN4 + n.gN5 + clip(2 * n.gW - n.gNWW)) / 6) & 0xFC;
    v[18] = clip(n.WWW + n.N - n.NWWW + g - n.gN - n.gWWW + n.gNWWW);
    v[19] = n.gS & 0xFC;
    v[20] = clip(n.W + n.gE - g) & 0xFE;
    v[21] = n.gE & 0xFC;
    v[22] = clip(n.NEEE + g - n.gNEEE);
    v[23] = clip(n.N + n.gS - g) & 0xFE;
    v[24] = ((n.WW & 0xF8) << 4) | (n.W >> 1);
    v[25] = ((n.NN & 0xF8) << 4) | (n.N >> 1);
    v[26] = g;
    v[27] = ((n.WWW & 0xFC) << 4) | (n.W >> 2);
    v[28] = (clip(n.NW + g - n.gNW) & 0xFE) | (col >> 5);
    v[29] = (clip(n.NE + g - n.gNE) & 0xF8) | (col >> 3);
    v[30] = ((g & 0xF0) << 4) | (n.N & 0xF0) | (n.W >> 4);
    v[31] = clip(n.NWW + g - n.gNWW) & 0xFE;
    v[32] = clip(n.W5 + g - n.gW5) & 0xFE;
    v[33] = n.NE4 & 0xFE;
    v[34] = n.gW & 0xFC;
    v[35] = n.gN & 0xFC;
    v[36] = n.N3 & 0xFE;
    // Scales a neighbour by how much G grew from that neighbour's position, as in ratio's example.
    v[37] = ratio(n.N, g, n.gN);
    v[38] = ratio(n.W, g, n.gW);
    v[39] = ratio(n.NE, g, n.gNE);
    v[40] = clip(n.NE + g - n.gE) & 0xFE;
    v[41] = clip(n.W + n.N - n.NW) & 0xFE;
    v[42] = clip(pE) & 0xFE;
    // Setting the low bit keeps these values odd.
    v[43] = n.gWW | 1;
}

// The R plane also predicts from the B plane, which is complete by then.
void lastPlaneSlots(const Neighbourhood& n, int32_t* v) {
    const int32_t g = n.g;
    // The R plane also follows the B plane's change: W + (b - bW).
    v[8] = clip(n.W + n.b - n.bW);
    v[9] = clip(n.N + n.b - n.bN);
    v[12] = clip(g + (6 * n.NE - 4 * n.NNEE + n.N3EEE + 2 * n.W - n.NW) / 4 -
                 (6 * n.gNE - 4 * n.gNNEE + n.gN3EEE + 2 * n.gW - n.gNW) / 4) & 0xFE;
    // Adding 256 lifts this slot's values to 256..508, above any 0..255 value the B plane's slot
    // 14 takes.
    v[14] = 256 + (clip(n.W + n.N - n.NW + n.b - n.bW - n.bN + n.bNW) & 0xFC);
    v[20] = n.b | 1;
    v[23] = g;
    v[26] = ((n.b & 0xF8) << 4) | (g >> 1);
    v[34] = n.bW & 0xFC;
    v[35] = n.bN & 0xFC;
    v[43] = clip(n.NE + n.b - n.bNE) & 0xFE;
}

}  // namespace

void computeContexts(SampleContext& context, const uint8_t* image, uint32_t width, uint32_t height,
                     int32_t channel, uint32_t x, uint32_t y) {
    Neighbourhood n;
    readNeighbourhood(n, image, width, height, channel, x, y);
    // The 64-bit product keeps 64*x from overflowing. For example, x=300 and width=1000 give
    // column bucket 19; the row bucket works the same way with 16 buckets.
    const uint32_t col = uint32_t(uint64_t(64) * x / width);
    const uint32_t rowBucket = uint32_t(uint64_t(16) * y / height);
    context.mixerContext = mixerContextWord(n, col, rowBucket);

    // Takes bit 7 of N+NNW-NN-NW: for example, -3 has it set and 5 does not.
    const int32_t gradbit = ((n.N + n.NNW - n.NN - n.NW) & 0x80) ? 1 : 0;
    int32_t v[MAX_SLOTS];
    // The G plane fills only FIRST_PLANE_SLOTS; B and R fill all MAX_SLOTS.
    uint32_t count = MAX_SLOTS;
    if (channel == CHANNEL_G) {
        firstPlaneSlots(n, int32_t(col), gradbit, v);
        count = FIRST_PLANE_SLOTS;
    } else {
        laterPlaneSlots(n, int32_t(col), gradbit, v);
        if (channel == CHANNEL_R) lastPlaneSlots(n, v);
    }
    for (uint32_t k = 0; k < count; k++) {
        // The slot number k is added to value*SLOT_STRIDE. For example, value 7 in slot 3 gives
        // 7*SLOT_STRIDE+3.
        context.slots[k] = uint32_t(v[k]) * SLOT_STRIDE + k;
        // laneBlock is offset by one; entry 0 is not written here.
        context.laneBlock[k + 1] = contextBlock(uint32_t(v[k]), k);
    }
    context.slotCount = int32_t(count);
}

void buildContexts(Model& model, const uint8_t* image, uint32_t width, uint32_t height,
                   int32_t channel, uint32_t x, uint32_t y) {
    // Value-initialised, so any field not set below starts at zero.
    SampleContext context{};
    computeContexts(context, image, width, height, channel, x, y);
    // Slots above n keep what they held, as in the Model's own history.
    const int32_t n = context.slotCount;
    // For the G plane this copies slots from slotCount up out of the model, so loading the context
    // leaves them unchanged.
    for (int32_t k = n; k < int32_t(MAX_SLOTS); k++) {
        context.slots[k] = model.slots[k];
        context.laneBlock[k + 1] = model.laneBlock[k + 1];
    }
    loadContexts(model, context);
}
