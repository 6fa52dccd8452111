// The image as three planes of 16-bit samples, row by row from the top.
// Planes 0, 1, 2 hold red, green, blue when read or written as PPM and the
// transformed values in between. An image with no planes is empty.
#pragma once

#include <cstdint>

namespace fsecodec {

struct PlaneImage {
    uint32_t width;
    uint32_t height;
    uint32_t maxval;
    uint16_t* plane[3];
};

// Samples per plane, computed in 64 bits so that no header can overflow it.
inline uint64_t planeSamples(const PlaneImage& image) { return uint64_t(image.width) * image.height; }

// Takes three plane buffers of width x height samples; false (and no planes)
// when memory cannot be had. Only planes taken here may be given to
// freePlanes, which releases all three at once.
bool allocPlanes(PlaneImage* image);
void freePlanes(PlaneImage* image);

}  // namespace fsecodec
