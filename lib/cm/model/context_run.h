// The contexts of a run of up to 64 samples of one plane row, built together.
// Most of a sample's context comes from samples both coder directions know
// before the run starts: the rows above and, for the B and R planes, the
// planes coded before. That part is computed for the whole run at once, in
// loops over the samples that the compiler vectorises. What remains reads the
// samples to the left in the same row (W .. W5), which the decoder learns one
// by one: it is finished per sample from terms the run prepared, the part
// without W while W itself is still being decoded. The encoder knows the
// whole row and finishes all samples at the start.
//
// The results equal computeContexts (contexts.cpp) sample by sample; the
// neighbour reads follow readNeighbourhood's edge rules (neighbourhood.h).
#pragma once

#include <cstdint>

#include "contexts.h"
#include "slot_finish.h"

namespace cm {

constexpr uint32_t RUN_SAMPLES = 64;
// A run reads its rows from 5 columns left of its first sample to 4 right of
// its last; element j of a run row is column x0 - RUN_LEFT + j.
constexpr uint32_t RUN_LEFT = 5;
constexpr uint32_t RUN_ROW = 80;  // RUN_LEFT + RUN_SAMPLES + 4, rounded up
static_assert(RUN_ROW >= RUN_LEFT + RUN_SAMPLES + 4);

// The per-sample terms of the row-dependent slots, by plane: combinations of
// known samples that such a slot joins its W .. W5 part to. Tk is the known
// part of slot k; LOk and HIk bound the neighbours slot k is held between
// (W joins them); N, NE, NW and DNN = |N - NN| feed the mixer context bits.
enum FirstPlaneTerm : uint32_t {
    G_LO0,
    G_HI0,
    G_P1,  // 2 N - NN, held in slot 1
    G_LO1,
    G_HI1,
    G_T2,
    G_GRAD,  // the gradient bit of slot 2
    G_T3,
    G_T4,
    G_T7,
    G_T10,
    G_T11,
    G_T12,
    G_T13,
    G_T15,
    G_T16,
    G_S17,  // the sum slot 17 adds its held prediction 2 W - NWW to
    G_W17,  // NWW
    G_LO17,
    G_HI17,
    G_T18,
    G_T30,
    G_N,
    G_NE,
    G_NW,
    G_DNN,
    FIRST_PLANE_TERMS
};

// The same for the B and R planes; L_LNE and L_LNEE are clip(2 NE - NNE) and
// clip(2 NEE - NNEE), L_G is g and L_GW1 max(gW, 1), the divisor of slot 38.
// L_T8, L_T12G (the G part of slot 12) and L_T14 serve the R plane only, L_T20
// the B plane only.
enum LaterPlaneTerm : uint32_t {
    L_T0,
    L_T2,
    L_GRAD,
    L_T3,
    L_LNE,
    L_T7,
    L_T10,
    L_T11,
    L_T12,
    L_T13,
    L_LNEE,
    L_T15,
    L_T16,
    L_S17,
    L_W17,
    L_T17,
    L_T18,
    L_T20,
    L_T30,
    L_T32,
    L_G,
    L_GW1,
    L_T41,
    L_T8,
    L_T12G,
    L_T14,
    L_N,
    L_NE,
    L_NW,
    L_DNN,
    LATER_PLANE_TERMS
};

constexpr uint32_t RUN_TERMS = uint32_t(LATER_PLANE_TERMS) > uint32_t(FIRST_PLANE_TERMS)
                                   ? uint32_t(LATER_PLANE_TERMS)
                                   : uint32_t(FIRST_PLANE_TERMS);

// The partial sums of the slots with W, by slot, that the first of the two
// row-dependent steps leaves for the second.
struct RowPartials {
    int32_t s0, s5, s11, s15, s16, s24, s27, s34, s42;
};

struct ContextRun {
    int32_t channel;
    uint32_t x0, y;
    uint32_t count;  // samples in the run
    // The plane's finishing rules, read through a pointer: given the G plane's
    // rules as constants, the compiler leaves that plane's finishing scalar.
    const Finish* finish;
    // The plane's own rows above: up[d - 1] is row y - d.
    alignas(64) int16_t up[5][RUN_ROW];
    // Row y of the plane: the five samples left of the run, then the run's own
    // as they become known. The encoder fills it at the start.
    alignas(64) int16_t current[RUN_ROW];
    // G plane rows y + 1, y, y - 1 .. y - 5 (for the B and R planes).
    alignas(64) int16_t green[7][RUN_ROW];
    // B plane rows y and y - 1 (for the R plane).
    alignas(64) int16_t blue[2][RUN_ROW];
    alignas(64) int16_t term[RUN_TERMS][RUN_SAMPLES];
    alignas(64) uint32_t mixerContext[RUN_SAMPLES];  // the known bits, then all
    // Raw slot values, sample by sample.
    alignas(64) int16_t values[RUN_SAMPLES][SLOT_LANES];
    RowPartials pending;  // of the next sample to finish, one by one
};

namespace context_run_detail {

inline int32_t clip(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int32_t min2(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t max2(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t min3(int32_t a, int32_t b, int32_t c) { return min2(min2(a, b), c); }
inline int32_t max3(int32_t a, int32_t b, int32_t c) { return max2(max2(a, b), c); }
inline int32_t absDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }
// v held within [lo, hi], lo <= hi.
inline int32_t hold(int32_t v, int32_t lo, int32_t hi) { return min2(max2(v, lo), hi); }
// v held within the range spanned by four neighbours.
inline int32_t clampTo(int32_t v, int32_t a, int32_t b, int32_t c, int32_t d) {
    return hold(v, min2(min2(a, b), min2(c, d)), max2(max2(a, b), max2(c, d)));
}
// min(v g / max(gRef, 1), 255) with the divisor given as max(gRef, 1). The
// quotient is exact in single precision: v g < 2^16 and the divisor is at
// most 255, so a non-integral quotient stays more than a rounding error away
// from the next integer. Unlike an integer division, it vectorises.
inline int32_t ratio(int32_t v, int32_t g, int32_t divisor) {
    return min2(int32_t(float(v * g) / float(divisor)), 255);
}

// The mixer context's column bucket 64 x / width of column x. In double
// precision the quotient truncates to the same integer: it is below 64, so
// its rounding error is below 2^-47, while a non-integral quotient lies at
// least 1 / width > 2^-32 from the next integer. Unlike the integer division,
// it vectorises.
inline int32_t columnBucket(double x, double width) { return int32_t(64.0 * x / width); }

// Row y of channel as the run reads it: element j is column x0 - RUN_LEFT + j,
// 0 outside the image.
inline void readRow(int16_t* out, const uint8_t* image, uint32_t width, uint32_t height, int32_t channel,
                    int64_t y, uint32_t x0) {
    const int64_t first = int64_t(x0) - RUN_LEFT;
    const bool rowInside = y >= 0 && y < int64_t(height);
    const uint8_t* row = image + (rowInside ? uint64_t(y) * width * 3 : 0) + uint32_t(channel);
    if (rowInside && first >= 0 && first + RUN_ROW <= int64_t(width)) {
        // Away from the left and right edges: one fixed-length copy.
        const uint8_t* from = row + first * 3;
        for (uint32_t j = 0; j < RUN_ROW; j++) out[j] = from[3 * j];
        return;
    }
    for (uint32_t j = 0; j < RUN_ROW; j++) out[j] = 0;
    if (!rowInside) return;
    const int64_t begin = first < 0 ? 0 : first;
    const int64_t end = first + RUN_ROW < int64_t(width) ? first + RUN_ROW : int64_t(width);
    for (int64_t x = begin; x < end; x++) out[x - first] = row[x * 3];
}

// W5 of the first sample of a row: the previous row (or, in row 0, the last
// row of the plane coded before) continues, five samples from its end.
inline int32_t rowStartW5(const uint8_t* image, uint32_t width, uint32_t height, int32_t channel,
                          uint32_t y) {
    if (width < 5) return 0;
    if (y > 0) return image[(uint64_t(y - 1) * width + width - 5) * 3 + uint32_t(channel)];
    if (channel == CHANNEL_G) return 0;
    return image[(uint64_t(height - 1) * width + width - 5) * 3 + uint32_t(channel + 1)];
}

// The known part of a G plane run: the raw values of the slots that read no
// sample of row y, and the terms of those that do.
inline void knownFirstPlane(ContextRun& r, const uint8_t* col) {
    const int16_t* n1 = r.up[0] + RUN_LEFT;
    const int16_t* n2 = r.up[1] + RUN_LEFT;
    const int16_t* n3 = r.up[2] + RUN_LEFT;
    const int16_t* n4 = r.up[3] + RUN_LEFT;
    const int16_t* n5 = r.up[4] + RUN_LEFT;
    for (int32_t i = 0; i < int32_t(RUN_SAMPLES); i++) {  // signed: i - 1 reads left of the run
        const int32_t N = n1[i], NW = n1[i - 1], NWW = n1[i - 2], NWWW = n1[i - 3];
        const int32_t NE = n1[i + 1], NEE = n1[i + 2], NEEE = n1[i + 3], NE4 = n1[i + 4];
        const int32_t NN = n2[i], NNW = n2[i - 1], NNE = n2[i + 1], NNEE = n2[i + 2];
        const int32_t N3 = n3[i], N3W = n3[i - 1], N3E = n3[i + 1], N3EE = n3[i + 2], N3EEE = n3[i + 3];
        const int32_t N4 = n4[i], N4E = n4[i + 1], N5 = n5[i];
        const int32_t c = col[i];
        const int32_t xNE = 4 * NE - 6 * NNE + 4 * N3E - N4E;
        const int32_t xNEE = 3 * NEE - 3 * NNEE + N3EE;
        int16_t* v = r.values[i];
        v[6] = int16_t(3 * N - 3 * NN + N3);
        v[9] = int16_t(N);
        v[14] = int16_t(NN);
        v[19] = int16_t(NNE);
        v[20] = int16_t(NEE);
        v[22] = int16_t(NEEE);
        v[25] = int16_t(((NN & 0xF8) << 4) | (N >> 1));
        v[26] = int16_t(0x800 | ((N3 >> 3) << 6) | (N >> 2));
        v[28] = int16_t((NW & 0xFE) | (c >> 5));
        v[29] = int16_t((NE & 0xF8) | (c >> 3));
        v[31] = int16_t(NWW);
        v[33] = int16_t(NE4);
        v[35] = int16_t(N + NN - N3);
        v[36] = int16_t(N3);

        int16_t(*t)[RUN_SAMPLES] = r.term;
        t[G_LO0][i] = int16_t(min3(N, NE, NEE));
        t[G_HI0][i] = int16_t(max3(N, NE, NEE));
        t[G_P1][i] = int16_t(2 * N - NN);
        t[G_LO1][i] = int16_t(min3(N, NW, NE));
        t[G_HI1][i] = int16_t(max3(N, NW, NE));
        t[G_T2][i] = int16_t(N - NW);
        t[G_GRAD][i] = int16_t(((N + NNW - NN - NW) & 0x80) ? 1 : 0);
        t[G_T3][i] = int16_t(NE - N);
        t[G_T4][i] = int16_t(clip(3 * NE - 3 * NNE + N3E));
        t[G_T7][i] = int16_t(NEE);
        t[G_T10][i] = int16_t(3 * N - 2 * NW);
        t[G_T11][i] = int16_t(clampTo(xNE, N, NE, NEE, NEEE));
        t[G_T12][i] = int16_t(-6 * NW + 4 * NNW - N3W + 6 * NE - 4 * NNEE + N3EEE);
        t[G_T13][i] = int16_t(NEE - N);
        t[G_T15][i] = int16_t(clampTo(xNEE, NE, NEE, NEEE, NE4));
        t[G_T16][i] = int16_t(clip(xNE));
        t[G_S17][i] = int16_t(15 * N - 20 * NN + 15 * N3 - 6 * N4 + N5);
        t[G_W17][i] = int16_t(NWW);
        t[G_LO17][i] = int16_t(min3(N, NW, NN));
        t[G_HI17][i] = int16_t(max3(N, NW, NN));
        t[G_T18][i] = int16_t(N - NWWW);
        t[G_T30][i] = int16_t((N & 0xF0) | (NE >> 4));
        t[G_N][i] = int16_t(N);
        t[G_NE][i] = int16_t(NE);
        t[G_NW][i] = int16_t(NW);
        t[G_DNN][i] = int16_t(absDiff(N, NN));
    }
}

// The same for a B plane run, or with LAST for an R plane run.
template <bool LAST>
inline void knownLaterPlane(ContextRun& r, const uint8_t* col) {
    const int16_t* n1 = r.up[0] + RUN_LEFT;
    const int16_t* n2 = r.up[1] + RUN_LEFT;
    const int16_t* n3 = r.up[2] + RUN_LEFT;
    const int16_t* n4 = r.up[3] + RUN_LEFT;
    const int16_t* n5 = r.up[4] + RUN_LEFT;
    const int16_t* gS = r.green[0] + RUN_LEFT;
    const int16_t* g0 = r.green[1] + RUN_LEFT;
    const int16_t* g1 = r.green[2] + RUN_LEFT;
    const int16_t* g2 = r.green[3] + RUN_LEFT;
    const int16_t* g3 = r.green[4] + RUN_LEFT;
    const int16_t* g4 = r.green[5] + RUN_LEFT;
    const int16_t* g5 = r.green[6] + RUN_LEFT;
    const int16_t* b0 = r.blue[0] + RUN_LEFT;
    const int16_t* b1 = r.blue[1] + RUN_LEFT;
    for (int32_t i = 0; i < int32_t(RUN_SAMPLES); i++) {  // signed: i - 1 reads left of the run
        const int32_t N = n1[i], NW = n1[i - 1], NWW = n1[i - 2], NWWW = n1[i - 3];
        const int32_t NE = n1[i + 1], NEE = n1[i + 2], NEEE = n1[i + 3], NE4 = n1[i + 4];
        const int32_t NN = n2[i], NNW = n2[i - 1], NNE = n2[i + 1], NNEE = n2[i + 2];
        const int32_t N3 = n3[i], N3W = n3[i - 1], N3E = n3[i + 1], N3EEE = n3[i + 3];
        const int32_t N4 = n4[i], N4E = n4[i + 1], N5 = n5[i];
        const int32_t g = g0[i], gW = g0[i - 1], gWW = g0[i - 2], gWWW = g0[i - 3], gW4 = g0[i - 4];
        const int32_t gW5 = g0[i - 5], gE = g0[i + 1], gSS = gS[i];
        const int32_t gN = g1[i], gNW = g1[i - 1], gNWW = g1[i - 2], gNWWW = g1[i - 3];
        const int32_t gNE = g1[i + 1], gNEE = g1[i + 2], gNEEE = g1[i + 3];
        const int32_t gNN = g2[i], gNNE = g2[i + 1], gNNEE = g2[i + 2];
        const int32_t gN3 = g3[i], gN3EEE = g3[i + 3], gN4 = g4[i], gN5 = g5[i];
        const int32_t c = col[i];
        const int32_t xNE = 4 * NE - 6 * NNE + 4 * N3E - N4E;
        const int32_t lNE = clip(2 * NE - NNE);
        const int32_t lgNE = clip(2 * gNE - gNNE);
        const int32_t lNEE = clip(2 * NEE - NNEE);
        const int32_t lgNEE = clip(2 * gNEE - gNNEE);
        int16_t* v = r.values[i];
        v[1] = int16_t(N + g - gN);
        v[6] = int16_t(3 * N - 3 * NN + N3);
        v[14] = int16_t(NN + g - gNN);
        v[19] = int16_t(gSS);
        v[21] = int16_t(gE);
        v[22] = int16_t(NEEE + g - gNEEE);
        v[25] = int16_t(((NN & 0xF8) << 4) | (N >> 1));
        v[28] = int16_t((clip(NW + g - gNW) & 0xFE) | (c >> 5));
        v[29] = int16_t((clip(NE + g - gNE) & 0xF8) | (c >> 3));
        v[31] = int16_t(NWW + g - gNWW);
        v[33] = int16_t(NE4);
        v[36] = int16_t(N3);
        v[37] = int16_t(ratio(N, g, max2(gN, 1)));
        v[39] = int16_t(ratio(NE, g, max2(gNE, 1)));
        v[40] = int16_t(NE + g - gE);
        if constexpr (LAST) {
            // The R plane also predicts from the B plane, which is complete by then.
            const int32_t b = b0[i], bN = b1[i], bNE = b1[i + 1];
            v[9] = int16_t(N + b - bN);
            v[20] = int16_t(b);
            v[23] = int16_t(g);
            v[26] = int16_t(((b & 0xF8) << 4) | (g >> 1));
            v[34] = int16_t(b0[i - 1]);
            v[35] = int16_t(bN);
            v[43] = int16_t(NE + b - bNE);
        } else {
            v[9] = int16_t(N);
            v[23] = int16_t(N + gSS - g);
            v[26] = int16_t(g);
            v[34] = int16_t(gW);
            v[35] = int16_t(gN);
            v[43] = int16_t(gWW);
        }

        int16_t(*t)[RUN_SAMPLES] = r.term;
        t[L_T0][i] = int16_t(g - gW);
        t[L_T2][i] = int16_t(N - NW + g - gW - gN + gNW);
        t[L_GRAD][i] = int16_t(((N + NNW - NN - NW) & 0x80) ? 1 : 0);
        t[L_T3][i] = int16_t(NE - N + g - gW - gNE + gN);
        t[L_LNE][i] = int16_t(lNE);
        t[L_T7][i] = int16_t(NEE);
        t[L_T10][i] = int16_t(3 * N - 2 * NW);
        t[L_T11][i] = int16_t(g - (10 * gW - 10 * gWW + 5 * gWWW - gW4 + lgNE) / 5);
        t[L_T13][i] = int16_t(NEE - N + g + gN - gWW - gNEE);
        t[L_LNEE][i] = int16_t(lNEE);
        t[L_T15][i] = int16_t(g - (8 * gW - 3 * gWW + lgNEE) / 6);
        t[L_T16][i] = int16_t(clip(xNE));
        t[L_S17][i] = int16_t(15 * N - 20 * NN + 15 * N3 - 6 * N4 + N5);
        t[L_W17][i] = int16_t(NWW);
        t[L_T17][i] = int16_t(g - (15 * gN - 20 * gNN + 15 * gN3 - 6 * gN4 + gN5 + clip(2 * gW - gNWW)) / 6);
        t[L_T18][i] = int16_t(N - NWWW + g - gN - gWWW + gNWWW);
        t[L_T30][i] = int16_t(((g & 0xF0) << 4) | (N & 0xF0));
        t[L_T32][i] = int16_t(g - gW5);
        t[L_G][i] = int16_t(g);
        t[L_GW1][i] = int16_t(max2(gW, 1));
        t[L_T41][i] = int16_t(N - NW);
        t[L_N][i] = int16_t(N);
        t[L_NE][i] = int16_t(NE);
        t[L_NW][i] = int16_t(NW);
        t[L_DNN][i] = int16_t(absDiff(N, NN));
        if constexpr (LAST) {
            const int32_t b = b0[i], bW = b0[i - 1], bN = b1[i], bNW = b1[i - 1];
            t[L_T8][i] = int16_t(b - bW);
            t[L_T12][i] = int16_t(6 * NE - 4 * NNEE + N3EEE - NW);
            t[L_T12G][i] = int16_t(g - (6 * gNE - 4 * gNNEE + gN3EEE + 2 * gW - gNW) / 4);
            t[L_T14][i] = int16_t(N - NW + b - bW - bN + bNW);
        } else {
            t[L_T12][i] = int16_t(-6 * NW + 4 * NNW - N3W + 6 * NE - 4 * NNEE + N3EEE);
            t[L_T20][i] = int16_t(gE - g);
        }
    }
}

// The mixer context bits that the samples to the left decide.
inline uint32_t rowMixerBits(int32_t W, int32_t WW, int32_t N, int32_t NE, int32_t NW, int32_t dNN) {
    uint32_t mc = uint32_t((W + NE) / 2) & 0xC0;
    mc |= uint32_t(absDiff(W, N) > 3) << 12;
    mc |= uint32_t(N < W) << 13;
    mc |= uint32_t(NW < W) << 14;
    mc |= uint32_t(absDiff(W, WW) > dNN) << 19;
    return mc;
}

// The row-dependent slots of sample i of a G plane run, in two steps. The
// first reads WW .. W5 only, so the decoder takes it while it is still
// decoding W; it completes the slots without W and returns the partial sums
// of those with W.
inline RowPartials leftFirstPlane(ContextRun& r, uint32_t i) {
    const int16_t* w = r.current + i;  // w[RUN_LEFT - d] is the sample d to the left
    const int32_t WW = w[3], WWW = w[2], W4 = w[1], W5 = w[0];
    const int16_t(*t)[RUN_SAMPLES] = r.term;
    int16_t* v = r.values[i];
    v[7] = int16_t((WW + t[G_T7][i]) >> 1);
    v[13] = int16_t(WW + t[G_T13][i]);
    v[18] = int16_t(WWW + t[G_T18][i]);
    v[21] = int16_t(WW);
    v[23] = int16_t(W4);
    v[32] = int16_t(W5);
    RowPartials p;
    p.s0 = -WW;
    p.s5 = -3 * WW + WWW;
    p.s11 = -10 * WW + 5 * WWW - W4 + t[G_T11][i];
    p.s15 = -3 * WW + t[G_T15][i];
    p.s16 = -4 * WW + WWW + t[G_T16][i];
    p.s24 = (WW & 0xF8) << 4;
    p.s27 = (WWW & 0xFC) << 4;
    p.s34 = WW - WWW;
    p.s42 = 0;
    return p;
}

inline void withWFirstPlane(ContextRun& r, uint32_t i, const RowPartials& p) {
    const int32_t W = r.current[i + 4], WW = r.current[i + 3];
    const int16_t(*t)[RUN_SAMPLES] = r.term;
    int16_t* v = r.values[i];
    v[0] = int16_t(hold(2 * W + p.s0, min2(W, t[G_LO0][i]), max2(W, t[G_HI0][i])));
    v[1] = int16_t(hold(t[G_P1][i], min2(W, t[G_LO1][i]), max2(W, t[G_HI1][i])));
    v[2] = int16_t((clip(W + t[G_T2][i]) & 0xFE) | t[G_GRAD][i]);
    v[3] = int16_t(W + t[G_T3][i]);
    v[4] = int16_t((W + t[G_T4][i]) >> 1);
    v[5] = int16_t(3 * W + p.s5);
    v[8] = int16_t(W);
    v[10] = int16_t((3 * W + t[G_T10][i]) / 4);
    v[11] = int16_t((10 * W + p.s11) / 5);
    v[12] = int16_t((4 * W + t[G_T12][i]) / 4);
    v[15] = int16_t((8 * W + p.s15) / 6);
    v[16] = int16_t((6 * W + p.s16) / 4);
    const int32_t w17 = hold(2 * W - t[G_W17][i], min2(W, t[G_LO17][i]), max2(W, t[G_HI17][i]));
    v[17] = int16_t((t[G_S17][i] + w17) / 6);
    v[24] = int16_t(p.s24 | (W >> 1));
    v[27] = int16_t(p.s27 | (W >> 2));
    v[30] = int16_t(((W & 0xF0) << 4) | t[G_T30][i]);
    v[34] = int16_t(W + p.s34);
    r.mixerContext[i] |= rowMixerBits(W, WW, t[G_N][i], t[G_NE][i], t[G_NW][i], t[G_DNN][i]);
}

// The same for a B or R plane run (whose first step is the same). s42 is the
// sum in pE, the prediction of slot 42 that slot 15 also adds.
inline RowPartials leftLaterPlane(ContextRun& r, uint32_t i) {
    const int16_t* w = r.current + i;
    const int32_t WW = w[3], WWW = w[2], W4 = w[1], W5 = w[0];
    const int16_t(*t)[RUN_SAMPLES] = r.term;
    int16_t* v = r.values[i];
    v[7] = int16_t((WW + t[L_T7][i]) >> 1);
    v[13] = int16_t(WW + t[L_T13][i]);
    v[18] = int16_t(WWW + t[L_T18][i]);
    v[32] = int16_t(W5 + t[L_T32][i]);
    RowPartials p;
    p.s0 = 0;
    p.s5 = -3 * WW + WWW;
    p.s11 = -10 * WW + 5 * WWW - W4 + t[L_LNE][i];
    p.s15 = 0;
    p.s16 = -4 * WW + WWW + t[L_T16][i];
    p.s24 = (WW & 0xF8) << 4;
    p.s27 = (WWW & 0xFC) << 4;
    p.s34 = 0;
    p.s42 = t[L_LNEE][i] - 3 * WW;
    return p;
}

template <bool LAST>
inline void withWLaterPlane(ContextRun& r, uint32_t i, const RowPartials& p) {
    const int32_t W = r.current[i + 4], WW = r.current[i + 3];
    const int16_t(*t)[RUN_SAMPLES] = r.term;
    int16_t* v = r.values[i];
    const int32_t pE = (8 * W + p.s42) / 6;
    v[0] = int16_t(W + t[L_T0][i]);
    v[2] = int16_t((clip(W + t[L_T2][i]) & 0xFE) | t[L_GRAD][i]);
    v[3] = int16_t(W + t[L_T3][i]);
    v[4] = int16_t((W + t[L_LNE][i]) >> 1);
    v[5] = int16_t(3 * W + p.s5);
    v[10] = int16_t((3 * W + t[L_T10][i]) / 4);
    v[11] = int16_t((10 * W + p.s11) / 5 + t[L_T11][i]);
    v[15] = int16_t(pE + t[L_T15][i]);
    v[16] = int16_t((6 * W + p.s16) / 4);
    v[17] = int16_t((t[L_S17][i] + clip(2 * W - t[L_W17][i])) / 6 + t[L_T17][i]);
    v[24] = int16_t(p.s24 | (W >> 1));
    v[27] = int16_t(p.s27 | (W >> 2));
    v[30] = int16_t(t[L_T30][i] | (W >> 4));
    v[38] = int16_t(ratio(W, t[L_G][i], t[L_GW1][i]));
    v[41] = int16_t(W + t[L_T41][i]);
    v[42] = int16_t(pE);
    if constexpr (LAST) {
        v[8] = int16_t(W + t[L_T8][i]);
        v[12] = int16_t((2 * W + t[L_T12][i]) / 4 + t[L_T12G][i]);
        v[14] = int16_t(W + t[L_T14][i]);
    } else {
        v[8] = int16_t(W);
        v[12] = int16_t((4 * W + t[L_T12][i]) / 4);
        v[20] = int16_t(W + t[L_T20][i]);
    }
    r.mixerContext[i] |= rowMixerBits(W, WW, t[L_N][i], t[L_NE][i], t[L_NW][i], t[L_DNN][i]);
}

}  // namespace context_run_detail

// Starts the run of the samples x0 .. x0 + count - 1 of channel's row y
// (count = min(RUN_SAMPLES, width - x0)): reads the rows and computes the
// known part of every sample. The current row holds the samples left of the
// run; the encoder adds the run's own with fillRunRow.
inline void startRun(ContextRun& r, const uint8_t* image, uint32_t width, uint32_t height, int32_t channel,
                     uint32_t x0, uint32_t y) {
    using namespace context_run_detail;
    r.channel = channel;
    r.x0 = x0;
    r.y = y;
    r.count = width - x0 < RUN_SAMPLES ? width - x0 : RUN_SAMPLES;
    r.finish = channel == CHANNEL_G ? &FINISH_G : (channel == CHANNEL_B ? &FINISH_B : &FINISH_R);
    for (uint32_t d = 0; d < 5; d++) readRow(r.up[d], image, width, height, channel, int64_t(y) - 1 - d, x0);
    // Only the samples left of the run: the rest may not be known yet.
    for (uint32_t j = 0; j < RUN_ROW; j++) r.current[j] = 0;
    if (x0 == 0) {
        r.current[0] = int16_t(rowStartW5(image, width, height, channel, y));
    } else {
        const uint8_t* left = image + (uint64_t(y) * width + x0 - RUN_LEFT) * 3 + uint32_t(channel);
        for (uint32_t j = 0; j < RUN_LEFT; j++) r.current[j] = left[3 * j];
    }

    uint8_t col[RUN_SAMPLES];
    const double first = double(x0);
    const double columns = double(width);
    for (uint32_t i = 0; i < RUN_SAMPLES; i++) col[i] = uint8_t(columnBucket(first + i, columns));
    const uint32_t rowBits = uint32_t(uint64_t(16) * y / height) << 8;
    for (uint32_t i = 0; i < RUN_SAMPLES; i++) {
        const int32_t N = r.up[0][RUN_LEFT + i], NW = r.up[0][RUN_LEFT + i - 1],
                      NE = r.up[0][RUN_LEFT + i + 1];
        uint32_t mc = col[i] | rowBits;
        mc |= uint32_t(absDiff(N, NW) > 3) << 15;
        mc |= uint32_t(NW < N) << 16;
        mc |= uint32_t(absDiff(N, NE) > 8) << 17;
        mc |= uint32_t(NE < N) << 18;
        r.mixerContext[i] = mc;
    }

    if (channel == CHANNEL_G) {
        knownFirstPlane(r, col);
        return;
    }
    for (uint32_t d = 0; d < 7; d++)
        readRow(r.green[d], image, width, height, CHANNEL_G, int64_t(y) + 1 - d, x0);
    if (channel == CHANNEL_B) {
        knownLaterPlane<false>(r, col);
        return;
    }
    readRow(r.blue[0], image, width, height, CHANNEL_B, y, x0);
    readRow(r.blue[1], image, width, height, CHANNEL_B, int64_t(y) - 1, x0);
    // The B samples above start each row at 0: bN at column 0 and bNW at
    // column 1 read column 0.
    if (x0 == 0) r.blue[1][RUN_LEFT] = 0;
    knownLaterPlane<true>(r, col);
}

// The run's own samples of the current row, for a coder that knows them.
inline void fillRunRow(ContextRun& r, const uint8_t* image, uint32_t width) {
    const uint8_t* row = image + (uint64_t(r.y) * width + r.x0) * 3 + uint32_t(r.channel);
    for (uint32_t i = 0; i < r.count; i++) r.current[RUN_LEFT + i] = row[3 * i];
}

// The part of sample i's context that reads the samples WW .. W5 to its left,
// once they are in the current row. The decoder takes it while it decodes W.
inline void prepareRunSample(ContextRun& r, uint32_t i) {
    using namespace context_run_detail;
    r.pending = r.channel == CHANNEL_G ? leftFirstPlane(r, i) : leftLaterPlane(r, i);
}

// Finishes sample i's context once W is in the current row too (right after
// prepareRunSample(r, i)).
inline void finishRunSample(ContextRun& r, uint32_t i) {
    using namespace context_run_detail;
    if (r.channel == CHANNEL_G)
        withWFirstPlane(r, i, r.pending);
    else if (r.channel == CHANNEL_B)
        withWLaterPlane<false>(r, i, r.pending);
    else
        withWLaterPlane<true>(r, i, r.pending);
}

// Finishes every sample of the run (after fillRunRow), both steps of a sample
// in one loop.
inline void finishRun(ContextRun& r) {
    using namespace context_run_detail;
    if (r.channel == CHANNEL_G) {
        for (uint32_t i = 0; i < RUN_SAMPLES; i++) withWFirstPlane(r, i, leftFirstPlane(r, i));
    } else if (r.channel == CHANNEL_B) {
        for (uint32_t i = 0; i < RUN_SAMPLES; i++) withWLaterPlane<false>(r, i, leftLaterPlane(r, i));
    } else {
        for (uint32_t i = 0; i < RUN_SAMPLES; i++) withWLaterPlane<true>(r, i, leftLaterPlane(r, i));
    }
}

// The context of finished sample i, as computeContexts gives it, into a
// SampleContext or the Model (where, as loadContexts leaves them, the slots
// above the plane's count keep what they held).
template <class Context>
inline void runSampleContext(Context& context, const ContextRun& r, uint32_t i) {
    context.mixerContext = r.mixerContext[i];
    if (r.channel == CHANNEL_G)
        storeSlots<FIRST_PLANE_SLOTS>(context, r.values[i], *r.finish);
    else
        storeSlots<MAX_SLOTS>(context, r.values[i], *r.finish);
}

}  // namespace cm
