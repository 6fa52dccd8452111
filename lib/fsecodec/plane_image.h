// The image as three planes of 16-bit samples, row by row from the top.
// Planes 0, 1, 2 hold red, green, blue when read or written as PPM and the
// transformed values in between. An image with no planes is empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel.h"

namespace fsecodec {

struct PlaneImage {
    uint32_t width;
    uint32_t height;
    uint32_t maxval;
    uint16_t* plane[3];
    // The memory layPlanes laid the planes in: `room` bytes for the caller,
    // then the planes. nullptr when the planes lie elsewhere.
    uint8_t* block = nullptr;
    size_t room = 0;
};

// Samples per plane, computed in 64 bits so that no header can overflow it.
inline uint64_t planeSamples(const PlaneImage& image) { return uint64_t(image.width) * image.height; }

// Memory for planes that outlives the images laid in it: a coder keeps one,
// so that the next image that fits finds its pages already faulted in. A
// zeroed block holds nothing.
struct PlaneBlock {
    uint8_t* bytes;
    size_t size;
    size_t touched;  // leading bytes faulted in by touchPages
};

// Lays out one block: `room` bytes in front (where a call puts its output,
// so that a small image's output and planes share one huge page), then three
// planes of width x height samples. A block too small for them is replaced
// by a fresh one (the old one is released first, so the two are never held
// at once). false (and no planes, and an empty block) when memory cannot be
// had.
bool layPlanes(PlaneBlock* block, PlaneImage* image, size_t room = 0);
void freePlaneBlock(PlaneBlock* block);

// Bytes of the block the image's planes and room take.
size_t planeBlockBytes(const PlaneImage& image);

// Faults in the pages of [start, start + bytes) on the workers, each taking
// whole huge pages. The system clears every page it hands out; done here,
// the threads clear different pages side by side, where the codec's own
// first touches, band by band, would have them wait for each other on the
// same huge page. The bytes' contents are undefined afterwards.
void touchPages(void* start, size_t bytes, Workers workers);

}  // namespace fsecodec
