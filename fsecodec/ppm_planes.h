// PPM images ("P6", 8-bit samples) to and from three 16-bit planes.
#pragma once

#include <cstdio>

#include "plane_image.h"

namespace fsecodec {

// Largest image the container can describe: 16-bit sides and fewer than 2^31
// samples per plane.
constexpr uint32_t MAX_IMAGE_SIDE = 65535;
constexpr uint64_t MAX_IMAGE_SAMPLES = (uint64_t(1) << 31) - 1;

// Reads a PPM image into planes 0, 1, 2 = red, green, blue. Any input that
// cannot be taken as such an image whole (not "P6\n", unreadable header,
// maximum value other than 255, no pixels, too large, short pixel data) is
// written to out in the pass-through form instead, and the returned image is
// empty: the run is then complete.
PlaneImage read_ppm_planes(FILE* in, FILE* out);

// Writes the planes (red, green, blue; low byte of each sample) as a PPM file.
void write_ppm_planes(FILE* out, const PlaneImage& image);

}  // namespace fsecodec
