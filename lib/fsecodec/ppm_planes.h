// PPM images ("P6", 8-bit samples) and RGB pixels to and from three 16-bit
// planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffers.h"
#include "error_code.h"
#include "parallel.h"
#include "plane_image.h"

namespace fsecodec {

using ppmc::Code;
using ppmc::isError;

// Largest image the container can describe: 16-bit sides and fewer than 2^31
// samples per plane.
constexpr uint32_t MAX_IMAGE_SIDE = 65535;
constexpr uint64_t MAX_IMAGE_SAMPLES = (uint64_t(1) << 31) - 1;

// "P6\n", two numbers of up to 10 digits, "\n255\n" and the terminating zero.
constexpr size_t PPM_HEADER_MAX_BYTES = 32;

enum class PpmForm : uint8_t { IMAGE, PASS_THROUGH };

bool fitsContainer(uint32_t width, uint32_t height);

// The bytes a caller wants in front of the planes of an image of `samples`
// pixels (see layPlanes).
using RoomFor = size_t (*)(uint64_t samples);

// Reads a file as a PPM image into planes 0, 1, 2 = red, green, blue, laid
// in `block` with roomFor's bytes in front (none when roomFor is nullptr).
// Any input that cannot be taken as such an image whole (a header
// scanPpmHeader refuses, a size past the container's limits, no memory for
// the planes) is to be stored in the pass-through form instead; the image is
// then empty.
PpmForm read_ppm_planes(const uint8_t* file, size_t size, RoomFor roomFor, PlaneBlock* block,
                        PlaneImage* image, Workers workers = ONE_THREAD);

// Lays the planes of an image whose width and height are set in `block` and
// fills them from RGB pixels whose rows lie stride bytes apart; false when
// memory cannot be had. The room in front is only wished for: when the block
// cannot be had with it, the planes are laid without (image->room is then
// 0). Runs on the workers.
bool loadPlanes(const uint8_t* pixels, size_t stride, size_t room, PlaneBlock* block, PlaneImage* image,
                Workers workers = ONE_THREAD);

// Faults in the block's first `bytes` on the workers before they fill it
// band by band (see touchPages), unless it has been done before.
void prepareBlock(PlaneBlock* block, size_t bytes, Workers workers);

// The low bytes of the planes (red, green, blue) as tightly packed pixels.
void storePixels(const PlaneImage& image, uint8_t* rgb);
// The same for samples [first, first + count), into their place in rgb.
void storePixelSpan(const PlaneImage& image, size_t first, size_t count, uint8_t* rgb);

// The header `fsecodec d` writes before the pixels; returns its length.
size_t ppmHeader(uint32_t width, uint32_t height, char text[PPM_HEADER_MAX_BYTES]);

// Appends the planes as a PPM file: the header and the pixels.
Code write_ppm_planes(OutputBuffer* out, const PlaneImage& image);

}  // namespace fsecodec
