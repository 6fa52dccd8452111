// The samples around the one being coded: the current plane (plain names),
// the G plane (g...) and, for the R plane, the B plane (b...). Positions
// outside the image read as 0, with three exceptions kept in readNeighbourhood.
#pragma once

#include <cstdint>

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

void readNeighbourhood(Neighbourhood& nb, const uint8_t* image, uint32_t width, uint32_t height,
                       int32_t channel, uint32_t x, uint32_t y);
