// Reversible colour transforms between red, green, blue and the coded planes.
// Normal mode: plane 0 = G + trunc(((R - G) + (B - G)) / 4), plane 1 = B - G,
// plane 2 = R - G. Astro mode: plane 0 = R, plane 1 = R - G, plane 2 = G - B.
// Samples are signed 16-bit values; results wrap modulo 65536.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plane_image.h"

namespace fsecodec {

void colour_forward(PlaneImage* image, bool astro);
void colour_inverse(PlaneImage* image, bool astro);

// The same for n samples at plane[0..2]: each sample is transformed on its
// own, so an image may be done in pieces.
void colourForwardSpan(uint16_t* const plane[3], size_t n, bool astro);
void colourInverseSpan(uint16_t* const plane[3], size_t n, bool astro);

}  // namespace fsecodec
