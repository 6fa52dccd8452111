// The two directions of fsecodec, buffer to buffer. Nothing here prints or
// ends the process: every failure is a status, and no memory outlives a call
// except the output handed to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffers.h"
#include "ppmcodecs/ppmcodecs.h"

namespace fsecodec {

// Every call runs on at most `threads` threads (see threadBudget), fewer for
// an image too small to gain from them; the bytes do not depend on it.

// Codes the bytes of a whole file: a PPM image read_ppm_planes accepts as an
// image, anything else in the pass-through form.
ppmc_status compress_file(const uint8_t* file, size_t size, bool astro, unsigned threads, OutputBuffer* out);
// Codes RGB pixels whose rows lie stride bytes apart; the size must pass
// fitsContainer. Gives the container compress_file gives for a PPM file of
// the same pixels.
ppmc_status compressImage(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height, bool astro,
                          unsigned threads, OutputBuffer* out);

// Bounds on what a decoder may restore; 0 means no bound.
struct DecodeLimits {
    uint64_t maxPixels;  // width x height of an image
    uint64_t maxBytes;   // bytes decoded: an image's width x height x 3, or the pass-through bytes
};

// An image decodes to tightly packed RGB pixels, or to the PPM file that
// `fsecodec d` writes.
enum class ImageOutput : uint8_t { PIXELS, PPM_FILE };

struct Decoded {
    bool image;  // false for the pass-through form, whose bytes are the original input
    uint32_t width;
    uint32_t height;
    OutputBuffer bytes;  // empty unless the decoding succeeded
};

// What the header of a container says, checked as decompress_file checks it
// (limits aside).
ppmc_status readContainerInfo(const uint8_t* container, size_t size, ppmc_info* info);

ppmc_status decompress_file(const uint8_t* container, size_t size, const DecodeLimits& limits,
                            ImageOutput form, unsigned threads, Decoded* decoded);

}  // namespace fsecodec
