// The image as three planes of 16-bit samples, row by row from the top.
// Planes 0, 1, 2 hold red, green, blue when read or written as PPM and the
// transformed values in between. An image with no planes is empty.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsecodec {

struct PlaneImage {
    uint32_t width;
    uint32_t height;
    uint32_t maxval;
    uint16_t* plane[3];
    // The block allocPlanes took: `room` bytes for the caller, then the
    // planes. nullptr when the image does not own its planes.
    uint8_t* block = nullptr;
    size_t room = 0;
};

// Samples per plane, computed in 64 bits so that no header can overflow it.
inline uint64_t planeSamples(const PlaneImage& image) { return uint64_t(image.width) * image.height; }

// Takes one block of memory: `room` bytes in front (where a call puts its
// output, so that a small image's output and planes share one huge page),
// then three planes of width x height samples. false (and no planes) when
// memory cannot be had. Only planes taken here may be given to freePlanes,
// which releases the whole block.
bool allocPlanes(PlaneImage* image, size_t room = 0);
void freePlanes(PlaneImage* image);

// Bytes of the block allocPlanes takes for the image.
size_t planeBlockBytes(const PlaneImage& image);

}  // namespace fsecodec
