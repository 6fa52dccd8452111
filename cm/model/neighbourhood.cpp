#include "neighbourhood.h"

#include "contexts.h"

namespace {

// EDGES: whether positions may fall outside the image. Away from the edges
// (most samples) every read is a plain load.
template <bool EDGES>
struct PlaneReader {
    const uint8_t* image;
    int64_t width;
    int64_t height;

    int32_t at(int32_t channel, int64_t x, int64_t y) const {
        if (EDGES && (x < 0 || x >= width || y < 0 || y >= height)) return 0;
        return image[(y * width + x) * 3 + channel];
    }
};

// W at the start of a row continues the previous row (or, in row 0, the last
// row of the plane coded before), five samples from its end.
int32_t readW5(const PlaneReader<true>& p, int32_t channel, int64_t x, int64_t y) {
    if (x > 0) return p.at(channel, x - 5, y);
    if (p.width < 5) return 0;
    if (y > 0) return p.at(channel, p.width - 5, y - 1);
    if (channel == CHANNEL_G) return 0;
    return p.at(channel + 1, p.width - 5, p.height - 1);
}

template <bool EDGES>
void readAll(Neighbourhood& nb, const PlaneReader<EDGES>& p, int32_t c, int64_t x, int64_t y) {
    nb.W = p.at(c, x - 1, y);
    nb.WW = p.at(c, x - 2, y);
    nb.WWW = p.at(c, x - 3, y);
    nb.W4 = p.at(c, x - 4, y);
    if constexpr (EDGES)
        nb.W5 = readW5(p, c, x, y);
    else
        nb.W5 = p.at(c, x - 5, y);
    nb.N = p.at(c, x, y - 1);
    nb.NW = p.at(c, x - 1, y - 1);
    nb.NWW = p.at(c, x - 2, y - 1);
    nb.NWWW = p.at(c, x - 3, y - 1);
    nb.NE = p.at(c, x + 1, y - 1);
    nb.NEE = p.at(c, x + 2, y - 1);
    nb.NEEE = p.at(c, x + 3, y - 1);
    nb.NE4 = p.at(c, x + 4, y - 1);
    nb.NN = p.at(c, x, y - 2);
    nb.NNW = p.at(c, x - 1, y - 2);
    nb.NNE = p.at(c, x + 1, y - 2);
    nb.NNEE = p.at(c, x + 2, y - 2);
    nb.N3 = p.at(c, x, y - 3);
    nb.N3W = p.at(c, x - 1, y - 3);
    nb.N3E = p.at(c, x + 1, y - 3);
    nb.N3EE = p.at(c, x + 2, y - 3);
    nb.N3EEE = p.at(c, x + 3, y - 3);
    nb.N4 = p.at(c, x, y - 4);
    nb.N4E = p.at(c, x + 1, y - 4);
    nb.N5 = p.at(c, x, y - 5);
    if (c == CHANNEL_G) return;

    const int32_t g = CHANNEL_G;
    nb.g = p.at(g, x, y);
    nb.gW = p.at(g, x - 1, y);
    nb.gWW = p.at(g, x - 2, y);
    nb.gWWW = p.at(g, x - 3, y);
    nb.gW4 = p.at(g, x - 4, y);
    nb.gW5 = p.at(g, x - 5, y);
    nb.gE = p.at(g, x + 1, y);
    nb.gS = p.at(g, x, y + 1);
    nb.gN = p.at(g, x, y - 1);
    nb.gNW = p.at(g, x - 1, y - 1);
    nb.gNWW = p.at(g, x - 2, y - 1);
    nb.gNWWW = p.at(g, x - 3, y - 1);
    nb.gNE = p.at(g, x + 1, y - 1);
    nb.gNEE = p.at(g, x + 2, y - 1);
    nb.gNEEE = p.at(g, x + 3, y - 1);
    nb.gNN = p.at(g, x, y - 2);
    nb.gNNE = p.at(g, x + 1, y - 2);
    nb.gNNEE = p.at(g, x + 2, y - 2);
    nb.gN3 = p.at(g, x, y - 3);
    nb.gN3EEE = p.at(g, x + 3, y - 3);
    nb.gN4 = p.at(g, x, y - 4);
    nb.gN5 = p.at(g, x, y - 5);
    if (c != CHANNEL_R) return;

    // In the R plane the B samples above start each row at 0: bN at column 0
    // and bNW at column 1 do not see B(0, y-1).
    const int32_t b = CHANNEL_B;
    nb.b = p.at(b, x, y);
    nb.bW = p.at(b, x - 1, y);
    nb.bN = EDGES && x == 0 ? 0 : p.at(b, x, y - 1);
    nb.bNW = EDGES && x == 1 ? 0 : p.at(b, x - 1, y - 1);
    nb.bNE = p.at(b, x + 1, y - 1);
}

}  // namespace

void readNeighbourhood(Neighbourhood& nb, const uint8_t* image, uint32_t width, uint32_t height,
                       int32_t channel, uint32_t x, uint32_t y) {
    // Interior: columns x-5..x+4 and rows y-5..y+1 all inside the image.
    const bool interior = x >= 5 && uint64_t(x) + 4 < width && y >= 5 && uint64_t(y) + 1 < height;
    if (interior)
        readAll(nb, PlaneReader<false>{image, width, height}, channel, x, y);
    else
        readAll(nb, PlaneReader<true>{image, width, height}, channel, x, y);
}
