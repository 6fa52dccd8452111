// Zig-zag mapping, the wide decision and the byte layout of residual planes.
#include <gtest/gtest.h>

#include <vector>

#include "colour.h"
#include "predict.h"
#include "residual_planes.h"
#include "simd.h"

namespace {

using Plane = std::vector<uint16_t>;
using ByteVec = std::vector<uint8_t>;

ByteVec leading_bytes(const Plane& p, size_t count) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p.data());
    return ByteVec(b, b + count);
}

template <typename Body>
void for_each_path(Body body) {
    for (bool avx2 : {true, false}) {
        SCOPED_TRACE(avx2 ? "avx2 path" : "scalar path");
        simd_enable_avx2(avx2);
        body();
    }
    simd_enable_avx2(true);
}

// A plane of n samples, all 0 except one residual at a chosen place; sizes
// around the vector widths put it in vector bodies and scalar tails.
TEST(Residual, ZigzagValuesAndWideDecision) {
    struct Case {
        int residual;
        uint16_t z;
        bool wide;
    };
    const Case cases[] = {{0, 0, false},     {-1, 1, false},    {1, 2, false},      {-2, 3, false},
                          {2, 4, false},     {127, 254, false}, {-128, 255, false}, {128, 256, true},
                          {-129, 257, true}, {510, 1020, true}, {-510, 1019, true}};
    for_each_path([&] {
        for (size_t n : {1, 15, 16, 33, 100}) {
            for (const Case& c : cases) {
                for (size_t at : {size_t(0), n / 2, n - 1}) {
                    Plane p(n, 0);
                    p[at] = uint16_t(c.residual);
                    EXPECT_EQ(zigzag_plane(p.data(), n), c.wide) << c.residual << " n " << n << " at " << at;
                    EXPECT_EQ(p[at], c.z);
                    unzigzag_plane(p.data(), n);
                    EXPECT_EQ(int16_t(p[at]), c.residual);
                }
            }
        }
        Plane empty;
        EXPECT_FALSE(zigzag_plane(empty.data(), 0));
    });
}

TEST(Residual, PackLayoutNarrowAndWide) {
    for_each_path([] {
        const size_t n = 37;
        Plane z(n);
        for (size_t i = 0; i < n; i++) z[i] = uint16_t(i * 7);
        Plane narrow = z;
        pack_plane(narrow.data(), n, false);
        ByteVec expect(n);
        for (size_t i = 0; i < n; i++) expect[i] = uint8_t(i * 7);
        EXPECT_EQ(leading_bytes(narrow, n), expect);

        Plane wide(n);
        for (size_t i = 0; i < n; i++) wide[i] = uint16_t(i * 29);  // reaches 1044
        Plane packed = wide;
        pack_plane(packed.data(), n, true);
        ByteVec expect_wide(2 * n);
        for (size_t i = 0; i < n; i++) {
            expect_wide[i] = uint8_t(i * 29);
            expect_wide[n + i] = uint8_t((i * 29) >> 8);
        }
        EXPECT_EQ(leading_bytes(packed, 2 * n), expect_wide);
        unpack_plane(packed.data(), n, true);
        EXPECT_EQ(packed, wide);
        unpack_plane(narrow.data(), n, false);
        EXPECT_EQ(narrow, z);
    });
}

// Every residual in -16384..16383 survives the whole mapping, on both paths,
// which also produce the same bytes.
TEST(Residual, AllResidualsRoundTripIdenticallyOnBothPaths) {
    const size_t n = 32768;
    Plane residuals(n);
    for (size_t i = 0; i < n; i++) residuals[i] = uint16_t(int(i) - 16384);
    ByteVec packed[2];
    for (int path = 0; path < 2; path++) {
        simd_enable_avx2(path == 0);
        Plane p = residuals;
        bool wide = zigzag_plane(p.data(), n);
        EXPECT_TRUE(wide);
        pack_plane(p.data(), n, wide);
        packed[path] = leading_bytes(p, 2 * n);
        unpack_plane(p.data(), n, wide);
        unzigzag_plane(p.data(), n);
        EXPECT_EQ(p, residuals);
    }
    simd_enable_avx2(true);
    EXPECT_EQ(packed[0], packed[1]);
}

// The compression steps on a whole image, up to the byte planes.
std::vector<ByteVec> byte_planes(uint32_t w, uint32_t h, uint16_t r, uint16_t g, uint16_t b,
                                 bool wide_out[3]) {
    size_t n = size_t(w) * h;
    Plane p[3] = {Plane(n, r), Plane(n, g), Plane(n, b)};
    PlaneImage image{w, h, 255, {p[0].data(), p[1].data(), p[2].data()}};
    colour_forward(&image, false);
    std::vector<ByteVec> out;
    for (int i = 0; i < 3; i++) {
        predict_plane(p[i].data(), w, h, false);
        wide_out[i] = zigzag_plane(p[i].data(), n);
        pack_plane(p[i].data(), n, wide_out[i]);
        out.push_back(leading_bytes(p[i], n * (wide_out[i] ? 2 : 1)));
    }
    return out;
}

TEST(Residual, WhiteImageHasWideLumaPlane) {
    for_each_path([] {
        bool wide[3];
        auto planes = byte_planes(5, 4, 255, 255, 255, wide);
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

TEST(Residual, SinglePixelOfLuma100) {
    bool wide[3];
    auto planes = byte_planes(1, 1, 100, 100, 100, wide);
    EXPECT_FALSE(wide[0]);
    EXPECT_EQ(planes[0], ByteVec{200});
}

}  // namespace
