// Reversible colour transforms between red, green, blue and the coded planes.
// Normal mode: plane 0 = G + trunc(((R - G) + (B - G)) / 4), plane 1 = B - G,
// plane 2 = R - G. Astro mode: plane 0 = R, plane 1 = R - G, plane 2 = G - B.
// Samples are signed 16-bit values; results wrap modulo 65536.
#pragma once

#include "plane_image.h"

namespace fsecodec {

void colour_forward(PlaneImage* image, bool astro);
void colour_inverse(PlaneImage* image, bool astro);

}  // namespace fsecodec
