// The samples around the one being coded: the current plane (plain names),
// the G plane (g...) and, for the R plane, the B plane (b...). Positions
// outside the image read as 0, with three exceptions kept in readNeighbourhood.
#pragma once

#include <cstdint>

#include "contexts.h"

namespace cm {

struct Neighbourhood {
    int32_t W, WW, WWW, W4, W5;
    int32_t N, NW, NWW, NWWW, NE, NEE, NEEE, NE4;
    int32_t NN, NNW, NNE, NNEE;
    int32_t N3, N3W, N3E, N3EE, N3EEE;
    int32_t N4, N4E, N5;
    int32_t g, gW, gWW, gWWW, gW4, gW5, gE, gS;
    int32_t gN, gNW, gNWW, gNWWW, gNE, gNEE, gNEEE;
    int32_t gNN, gNNE, gNNEE, gN3, gN3EEE, gN4, gN5;
    int32_t b, bW, bN, bNW, bNE;
};

namespace neighbourhood_detail {

// EDGES: whether positions may fall outside the image. Away from the edges
// (most samples) every read is a plain load at a fixed offset from the
// current sample.
template <bool EDGES>
struct PlaneReader {
    const uint8_t* image;
    int64_t width;
    int64_t height;
    int64_t x, y;
    const uint8_t* here;  // channel 0 of the sample at (x, y)
    int64_t stride;       // bytes per row

    PlaneReader(const uint8_t* image, int64_t width, int64_t height, int64_t x, int64_t y)
        : image(image),
          width(width),
          height(height),
          x(x),
          y(y),
          here(image + (y * width + x) * 3),
          stride(width * 3) {}

    // The sample of channel at column x + dx, row y + dy.
    int32_t at(int32_t channel, int64_t dx, int64_t dy) const {
        if (EDGES && (x + dx < 0 || x + dx >= width || y + dy < 0 || y + dy >= height)) return 0;
        return here[dy * stride + dx * 3 + channel];
    }
};

// W at the start of a row continues the previous row (or, in row 0, the last
// row of the plane coded before), five samples from its end.
inline int32_t readW5(const PlaneReader<true>& p, int32_t channel) {
    if (p.x > 0) return p.at(channel, -5, 0);
    if (p.width < 5) return 0;
    if (p.y > 0) return p.at(channel, p.width - 5, -1);
    if (channel == CHANNEL_G) return 0;
    return p.at(channel + 1, p.width - 5, p.height - 1 - p.y);
}

template <bool EDGES>
inline void readAll(Neighbourhood& nb, const PlaneReader<EDGES>& p, int32_t c) {
    nb.W = p.at(c, -1, 0);
    nb.WW = p.at(c, -2, 0);
    nb.WWW = p.at(c, -3, 0);
    nb.W4 = p.at(c, -4, 0);
    if constexpr (EDGES)
        nb.W5 = readW5(p, c);
    else
        nb.W5 = p.at(c, -5, 0);
    nb.N = p.at(c, 0, -1);
    nb.NW = p.at(c, -1, -1);
    nb.NWW = p.at(c, -2, -1);
    nb.NWWW = p.at(c, -3, -1);
    nb.NE = p.at(c, 1, -1);
    nb.NEE = p.at(c, 2, -1);
    nb.NEEE = p.at(c, 3, -1);
    nb.NE4 = p.at(c, 4, -1);
    nb.NN = p.at(c, 0, -2);
    nb.NNW = p.at(c, -1, -2);
    nb.NNE = p.at(c, 1, -2);
    nb.NNEE = p.at(c, 2, -2);
    nb.N3 = p.at(c, 0, -3);
    nb.N3W = p.at(c, -1, -3);
    nb.N3E = p.at(c, 1, -3);
    nb.N3EE = p.at(c, 2, -3);
    nb.N3EEE = p.at(c, 3, -3);
    nb.N4 = p.at(c, 0, -4);
    nb.N4E = p.at(c, 1, -4);
    nb.N5 = p.at(c, 0, -5);
    if (c == CHANNEL_G) return;

    const int32_t g = CHANNEL_G;
    nb.g = p.at(g, 0, 0);
    nb.gW = p.at(g, -1, 0);
    nb.gWW = p.at(g, -2, 0);
    nb.gWWW = p.at(g, -3, 0);
    nb.gW4 = p.at(g, -4, 0);
    nb.gW5 = p.at(g, -5, 0);
    nb.gE = p.at(g, 1, 0);
    nb.gS = p.at(g, 0, 1);
    nb.gN = p.at(g, 0, -1);
    nb.gNW = p.at(g, -1, -1);
    nb.gNWW = p.at(g, -2, -1);
    nb.gNWWW = p.at(g, -3, -1);
    nb.gNE = p.at(g, 1, -1);
    nb.gNEE = p.at(g, 2, -1);
    nb.gNEEE = p.at(g, 3, -1);
    nb.gNN = p.at(g, 0, -2);
    nb.gNNE = p.at(g, 1, -2);
    nb.gNNEE = p.at(g, 2, -2);
    nb.gN3 = p.at(g, 0, -3);
    nb.gN3EEE = p.at(g, 3, -3);
    nb.gN4 = p.at(g, 0, -4);
    nb.gN5 = p.at(g, 0, -5);
    if (c != CHANNEL_R) return;

    // In the R plane the B samples above start each row at 0: bN at column 0
    // and bNW at column 1 do not see B(0, y-1).
    const int32_t b = CHANNEL_B;
    nb.b = p.at(b, 0, 0);
    nb.bW = p.at(b, -1, 0);
    nb.bN = EDGES && p.x == 0 ? 0 : p.at(b, 0, -1);
    nb.bNW = EDGES && p.x == 1 ? 0 : p.at(b, -1, -1);
    nb.bNE = p.at(b, 1, -1);
}

}  // namespace neighbourhood_detail

inline void readNeighbourhood(Neighbourhood& nb, const uint8_t* image, uint32_t width, uint32_t height,
                              int32_t channel, uint32_t x, uint32_t y) {
    using neighbourhood_detail::PlaneReader;
    // Interior: columns x-5..x+4 and rows y-5..y+1 all inside the image.
    const bool interior = x >= 5 && uint64_t(x) + 4 < width && y >= 5 && uint64_t(y) + 1 < height;
    if (interior)
        neighbourhood_detail::readAll(nb, PlaneReader<false>(image, width, height, x, y), channel);
    else
        neighbourhood_detail::readAll(nb, PlaneReader<true>(image, width, height, x, y), channel);
}

}  // namespace cm
