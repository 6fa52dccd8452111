// Zig-zag mapping, the wide decision and the byte layout of residual planes.
#include <gtest/gtest.h>

#include <vector>

#include "colour.h"
#include "kernel_paths.h"
#include "predict.h"
#include "residual_planes.h"

namespace {

using namespace fsecodec;

using Plane = std::vector<uint16_t>;
using ByteVec = std::vector<uint8_t>;

// Reads the plane's storage as raw bytes and copies the first count of them, because pack_plane
// writes its packed bytes into the plane's own buffer, starting at its first byte.
ByteVec leadingBytes(const Plane& p, size_t count) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p.data());
    return ByteVec(b, b + count);
}

// A plane of n samples, all 0 except one residual at a chosen place; sizes
// around the vector widths put it in vector bodies and portable tails.
TEST(Residual, ZigzagValuesAndWideDecision) {
    // Each case pairs a residual with its zig-zag code z and with whether it makes the plane wide.
    // Values 0 and up map to 2r, negatives to -2r-1, so 127 gives 254 and -128 gives 255, which
    // both fit a byte. 128 gives 256 and -129 gives 257, which need a ninth bit and so must report
    // wide.
    struct Case {
        int residual;
        uint16_t z;
        bool wide;
    };
    const Case cases[] = {{0, 0, false},     {-1, 1, false},    {1, 2, false},      {-2, 3, false},
                          {2, 4, false},     {127, 254, false}, {-128, 255, false}, {128, 256, true},
                          {-129, 257, true}, {510, 1020, true}, {-510, 1019, true}};
    forEachPath([&] {
        for (size_t n : {1, 15, 16, 33, 100}) {
            for (const Case& c : cases) {
                // Puts the residual at the first, middle and last sample; with n = 1 all three
                // places are sample 0.
                for (size_t at : {size_t(0), n / 2, n - 1}) {
                    Plane p(n, 0);
                    // A negative residual is stored in two's complement, so -1 is stored as
                    // 0xFFFF; the int16_t cast below turns it back.
                    p[at] = uint16_t(c.residual);
                    EXPECT_EQ(zigzag_plane(p.data(), n), c.wide) << c.residual << " n " << n << " at " << at;
                    EXPECT_EQ(p[at], c.z);
                    unzigzag_plane(p.data(), n);
                    EXPECT_EQ(int16_t(p[at]), c.residual);
                }
            }
        }
        // A plane of zero samples must report narrow.
        Plane empty;
        EXPECT_FALSE(zigzag_plane(empty.data(), 0));
    });
}

// Narrow packing keeps one low byte per sample in order. Wide packing puts all n low bytes first
// and then all n high bytes, without interleaving them.
TEST(Residual, PackLayoutNarrowAndWide) {
    forEachPath([] {
        const size_t n = 37;
        Plane z(n);
        for (size_t i = 0; i < n; i++) z[i] = uint16_t(i * 7);
        Plane narrow = z;
        pack_plane(narrow.data(), n, false);
        ByteVec expect(n);
        for (size_t i = 0; i < n; i++) expect[i] = uint8_t(i * 7);
        EXPECT_EQ(leadingBytes(narrow, n), expect);

        Plane wide(n);
        // The last sample is 36 * 29 = 1044 = 0x414, so its low byte 0x14 lands at byte 36 and its
        // high byte 0x04 lands at byte 36 + 37 = 73.
        for (size_t i = 0; i < n; i++) wide[i] = uint16_t(i * 29);  // reaches 1044
        Plane packed = wide;
        pack_plane(packed.data(), n, true);
        ByteVec expectWide(2 * n);
        for (size_t i = 0; i < n; i++) {
            expectWide[i] = uint8_t(i * 29);
            expectWide[n + i] = uint8_t((i * 29) >> 8);
        }
        EXPECT_EQ(leadingBytes(packed, 2 * n), expectWide);
        unpack_plane(packed.data(), n, true);
        EXPECT_EQ(packed, wide);
        unpack_plane(narrow.data(), n, false);
        EXPECT_EQ(narrow, z);
    });
}

// Every residual in -16384..16383 survives the whole mapping on every path,
// and every path produces the same bytes.
TEST(Residual, AllResidualsRoundTripIdenticallyOnEveryPath) {
    // Sample i holds i - 16384, so 0..32767 covers -16384..16383 once each; zig-zag maps these
    // onto 0..32767, which is far past a byte, so the plane must report wide.
    const size_t n = 32768;
    Plane residuals(n);
    for (size_t i = 0; i < n; i++) residuals[i] = uint16_t(int(i) - 16384);
    // expectSameOnEveryPath takes the packed bytes from the portable path and compares each path's
    // packed bytes with them.
    expectSameOnEveryPath([&] {
        Plane p = residuals;
        bool wide = zigzag_plane(p.data(), n);
        EXPECT_TRUE(wide);
        pack_plane(p.data(), n, wide);
        ByteVec packed = leadingBytes(p, 2 * n);
        unpack_plane(p.data(), n, wide);
        unzigzag_plane(p.data(), n);
        EXPECT_EQ(p, residuals);
        return packed;
    });
}

// The compression steps on a whole image, up to the byte planes.
std::vector<ByteVec> bytePlanes(uint32_t w, uint32_t h, uint16_t r, uint16_t g, uint16_t b, bool wideOut[3]) {
    // Builds a constant image, runs the colour transform and then prediction, zig-zag and packing
    // on each plane, and keeps each plane's own wide decision with the bytes it packed.
    size_t n = size_t(w) * h;
    Plane p[3] = {Plane(n, r), Plane(n, g), Plane(n, b)};
    PlaneImage image{w, h, 255, {p[0].data(), p[1].data(), p[2].data()}};
    colour_forward(&image, false);
    std::vector<ByteVec> out;
    for (int i = 0; i < 3; i++) {
        predict_plane(p[i].data(), w, h, false);
        wideOut[i] = zigzag_plane(p[i].data(), n);
        pack_plane(p[i].data(), n, wideOut[i]);
        out.push_back(leadingBytes(p[i], n * (wideOut[i] ? 2 : 1)));
    }
    return out;
}

// In an all-white 5x4 image, only the top-left luma sample is non-zero: its residual is 255, which
// zig-zags to 510 = 0x1FE. That puts 0xFE at byte 0 and 0x01 at byte n = 20, so luma is wide while
// the other two planes are all zero.
TEST(Residual, WhiteImageHasWideLumaPlane) {
    forEachPath([] {
        bool wide[3];
        auto planes = bytePlanes(5, 4, 255, 255, 255, wide);
        const size_t n = 20;
        EXPECT_TRUE(wide[0]);
        EXPECT_FALSE(wide[1]);
        EXPECT_FALSE(wide[2]);
        ByteVec expect(2 * n, 0);
        expect[0] = 0xFE;
        expect[n] = 0x01;
        EXPECT_EQ(planes[0], expect);
        EXPECT_EQ(planes[1], ByteVec(n, 0));
        EXPECT_EQ(planes[2], ByteVec(n, 0));
    });
}

// Luma 100 zig-zags to 200, which still fits a byte, so the plane stays narrow. This test runs
// only on the path that is active when it starts.
TEST(Residual, SinglePixelOfLuma100) {
    bool wide[3];
    auto planes = bytePlanes(1, 1, 100, 100, 100, wide);
    EXPECT_FALSE(wide[0]);
    EXPECT_EQ(planes[0], ByteVec{200});
}

}  // namespace
