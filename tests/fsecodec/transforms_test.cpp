// Colour transforms and spatial prediction: worked values, edge shapes, exact
// inversion, and every kernel path against the per-sample definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "colour.h"
#include "kernel_paths.h"
#include "predict.h"

namespace {

using namespace fsecodec;

using Plane = std::vector<uint16_t>;

// A linear congruential generator that keeps the top 16 bits of each state, so one seed always
// gives the same plane and any 16-bit value can appear, including ones no 8-bit image holds.
Plane randomPlane(size_t n, uint32_t seed) {
    Plane p(n);
    uint32_t s = seed;
    for (auto& v : p) {
        s = s * 1664525u + 1013904223u;
        v = uint16_t(s >> 16);
    }
    return p;
}

struct Rgb {
    int r, g, b;
};

// Wraps one pixel as a 1 x 1 image with three one-sample planes, runs one direction of the
// transform in place, and reads each result back as signed 16-bit.
void colourOne(Rgb in, bool astro, bool forward, int out[3]) {
    uint16_t p0[1] = {uint16_t(in.r)}, p1[1] = {uint16_t(in.g)}, p2[1] = {uint16_t(in.b)};
    PlaneImage image{1, 1, 255, {p0, p1, p2}};
    if (forward)
        colour_forward(&image, astro);
    else
        colour_inverse(&image, astro);
    // The int16_t cast turns a wrapped sample such as 0xFF01 into -255, so negative coded values
    // compare directly with the table.
    out[0] = int16_t(p0[0]), out[1] = int16_t(p1[0]), out[2] = int16_t(p2[0]);
}

TEST(Colour, WorkedValues) {
    struct Case {
        bool astro;
        Rgb rgb;
        int coded[3];
    };
    // Each case gives the coded triple that forward must produce and that inverse must turn back
    // into the colour; for example, astro mode leaves {200, 100, 50} unchanged but codes {0, 255,
    // 0} as {0, -255, 255}.
    const Case cases[] = {
        {false, {0, 1, 0}, {1, -1, -1}},         {false, {0, 255, 0}, {128, -255, -255}},
        {false, {255, 0, 255}, {127, 255, 255}}, {false, {200, 100, 50}, {112, -50, 100}},
        {false, {255, 255, 255}, {255, 0, 0}},   {false, {3, 0, 0}, {0, 0, 3}},
        {true, {200, 100, 50}, {200, 100, 50}},  {true, {0, 255, 0}, {0, -255, 255}},
    };
    forEachPath([&] {
        for (const Case& c : cases) {
            int out[3];
            colourOne(c.rgb, c.astro, true, out);
            EXPECT_EQ(out[0], c.coded[0]) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
            EXPECT_EQ(out[1], c.coded[1]);
            EXPECT_EQ(out[2], c.coded[2]);
            // The inverse starts from the expected coded values, not from the forward output, so a
            // forward fault cannot hide an inverse fault.
            colourOne({c.coded[0], c.coded[1], c.coded[2]}, c.astro, false, out);
            EXPECT_EQ(out[0], c.rgb.r);
            EXPECT_EQ(out[1], c.rgb.g);
            EXPECT_EQ(out[2], c.rgb.b);
        }
    });
}

// Every one of the 2^24 colours survives forward and inverse in both modes.
TEST(Colour, EveryColourRoundTrips) {
    // 2^24 samples fill a 4096 x 4096 image; index i splits into r = bits 16..23, g = bits 8..15
    // and b = bits 0..7, so 0x12345 gives r 1, g 0x23, b 0x45.
    const size_t n = size_t(1) << 24;
    Plane r(n), g(n), b(n);
    for (size_t i = 0; i < n; i++)
        r[i] = uint16_t(i >> 16), g[i] = uint16_t((i >> 8) & 0xFF), b[i] = uint16_t(i & 0xFF);
    for (bool astro : {false, true}) {
        // Fresh copies for each mode keep r, g and b untouched as the expected result.
        Plane p0 = r, p1 = g, p2 = b;
        PlaneImage image{4096, 4096, 255, {p0.data(), p1.data(), p2.data()}};
        colour_forward(&image, astro);
        colour_inverse(&image, astro);
        EXPECT_EQ(p0, r) << "astro " << astro;
        EXPECT_EQ(p1, g) << "astro " << astro;
        EXPECT_EQ(p2, b) << "astro " << astro;
    }
}

// On any 16-bit contents (damaged data included) every path wraps alike;
// lengths around the vector widths leave tails of every size.
TEST(Colour, VectorKernelsMatchPortableOnAnySamples) {
    // The length 1007 and the small lengths 8, 15 and 33 leave the vector loops with tails of
    // several sizes.
    for (size_t n : {size_t(1000 + 7), size_t(8), size_t(15), size_t(33)}) {
        for (bool astro : {false, true}) {
            for (bool forward : {true, false}) {
                SCOPED_TRACE("n " + std::to_string(n) + " astro " + std::to_string(astro) + " forward " +
                             std::to_string(forward));
                // The planes are rebuilt inside the lambda from fixed seeds, so every path starts
                // from identical samples.
                expectSameOnEveryPath([&] {
                    Plane p[3];
                    for (int k = 0; k < 3; k++) p[k] = randomPlane(n, 11 + k);
                    PlaneImage image{uint32_t(n), 1, 255, {p[0].data(), p[1].data(), p[2].data()}};
                    forward ? colour_forward(&image, astro) : colour_inverse(&image, astro);
                    return std::vector<Plane>{p[0], p[1], p[2]};
                });
            }
        }
    }
}

// The per-sample definition of prediction, read from an untouched copy.
Plane referenceResiduals(const Plane& x, uint32_t w, uint32_t h, bool astro) {
    // Neighbours come from x, not from e, so each prediction sees original samples; the corner
    // predicts 0, the first row uses W and the first column uses N.
    Plane e(x.size());
    auto at = [&](uint32_t r, uint32_t c) { return int32_t(int16_t(x[size_t(r) * w + c])); };
    for (uint32_t r = 0; r < h; r++) {
        for (uint32_t c = 0; c < w; c++) {
            int32_t p = 0;
            if (r == 0 && c > 0) {
                p = at(0, c - 1);
            } else if (r > 0 && c == 0) {
                p = at(r - 1, 0);
            } else if (r > 0) {
                int32_t W = at(r, c - 1), N = at(r - 1, c), NW = at(r - 1, c - 1);
                if (astro) {
                    // Division truncates toward zero: N = -3 and W = 0 give -1, as in the worked
                    // astro case.
                    p = (N + W) / 2;
                } else {
                    int32_t lo = std::min(W, N), hi = std::max(W, N);
                    // With W = 10 and N = 20, NW = 5 gives 25, clamped to 20; NW = 25 gives 5,
                    // clamped to 10; NW = 15 gives 15.
                    p = std::clamp(W + N - NW, lo, hi);
                }
            }
            e[size_t(r) * w + c] = uint16_t(at(r, c) - p);
        }
    }
    return e;
}

TEST(Predict, WorkedPredictions) {
    // A 2 x 2 plane: NW N / W x; the residual of x is x - P.
    struct Case {
        bool astro;
        int w, n, nw, p;
    };
    const Case cases[] = {
        {false, 10, 20, 5, 20}, {false, 10, 20, 25, 10}, {false, 10, 20, 15, 15},     {false, -3, 4, 0, 1},
        {true, 0, -3, 7, -1},   {true, 6, 5, 7, 5},      {true, -254, -255, 7, -254},
    };
    forEachPath([&] {
        for (const Case& c : cases) {
            const int x = 100;
            // Row-major 2 x 2 layout, so x at index 3 is the only sample with all three
            // neighbours.
            Plane plane = {uint16_t(c.nw), uint16_t(c.n), uint16_t(c.w), uint16_t(x)};
            predict_plane(plane.data(), 2, 2, c.astro);
            EXPECT_EQ(int16_t(plane[3]), x - c.p) << "W " << c.w << " N " << c.n << " NW " << c.nw;
            unpredict_plane(plane.data(), 2, 2, c.astro);
            EXPECT_EQ(plane, (Plane{uint16_t(c.nw), uint16_t(c.n), uint16_t(c.w), uint16_t(x)}));
        }
    });
}

TEST(Predict, LinesAndSinglePixel) {
    forEachPath([] {
        for (bool astro : {false, true}) {
            // The first sample is kept, and each later one becomes itself minus the one before it:
            // 9 - 5 = 4, 2 - 9 = -7, 300 - 2 = 298.
            Plane column = {5, 9, 2, 2, 300};  // width 1: differences down the column
            predict_plane(column.data(), 1, 5, astro);
            EXPECT_EQ(column, (Plane{5, 4, uint16_t(-7), 0, 298}));
            Plane row = {5, 9, 2, 2, 300};  // height 1: differences along the row
            predict_plane(row.data(), 5, 1, astro);
            EXPECT_EQ(row, (Plane{5, 4, uint16_t(-7), 0, 298}));
            Plane one = {0xBEEF};
            predict_plane(one.data(), 1, 1, astro);
            unpredict_plane(one.data(), 1, 1, astro);
            EXPECT_EQ(one[0], 0xBEEF);
            Plane untouched = {1, 2, 3};
            // A zero width or height must leave the samples untouched in both directions.
            predict_plane(untouched.data(), 0, 3, astro);
            predict_plane(untouched.data(), 3, 0, astro);
            unpredict_plane(untouched.data(), 0, 3, astro);
            EXPECT_EQ(untouched, (Plane{1, 2, 3}));
        }
    });
}

// Shapes around the vector width and the row groups of the restoring loop,
// with any 16-bit contents: forward equals the definition, inverse restores.
TEST(Predict, MatchesDefinitionAndInvertsExactly) {
    // Widths of 16 to 18 and 33 sit around the vector widths; heights vary so the groups of rows
    // in the restoring loop end at different points.
    const uint32_t shapes[][2] = {{1, 1},  {1, 40}, {40, 1}, {2, 2},   {16, 3},  {17, 5},
                                  {18, 9}, {33, 4}, {5, 33}, {64, 64}, {97, 13}, {200, 21}};
    forEachPath([&] {
        for (bool astro : {false, true}) {
            for (auto [w, h] : shapes) {
                // The seed depends on the shape, so each shape gets different samples.
                Plane x = randomPlane(size_t(w) * h, w * 131 + h);
                Plane e = x;
                predict_plane(e.data(), w, h, astro);
                EXPECT_EQ(e, referenceResiduals(x, w, h, astro)) << w << "x" << h << " astro " << astro;
                unpredict_plane(e.data(), w, h, astro);
                EXPECT_EQ(e, x) << w << "x" << h << " astro " << astro;
            }
        }
    });
}

}  // namespace
