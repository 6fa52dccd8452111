// The two directions of fsecodec, buffer to buffer. Nothing here prints or
// ends the process: every failure is a code, and no memory outlives a call
// except the output handed to the caller and what a coder keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffers.h"
#include "chunks.h"
#include "parallel.h"
#include "plane_image.h"
#include "ppmcodecs/ppmcodecs.h"

namespace fsecodec {

using ppmc::Code;
using ppmc::isError;

// What a coder keeps from one call to the next: its helper threads and the
// working memory of the largest image it has coded, whose pages are then
// already faulted in. One thread at a time may use a coder.
struct Coder {
    Workers workers;  // the pool (none for one thread) and the thread budget
    PlaneBlock planes;
    ChunkScratch chunks;
    // A coder made for a single call hands its plane block over as the
    // output; one that keeps its memory copies the output out of it.
    bool keepsMemory;
};

// A coder for at most `threads` threads (a budget from threadBudget); its
// pool starts threads only when a call needs them. false when memory cannot
// be had.
bool startCoder(Coder* coder, unsigned threads, bool keepsMemory);
// Releases the memory and ends the threads; the coder is then empty.
void endCoder(Coder* coder);

// Runs call(coder) on `given`, or when that is nullptr on a coder made for
// the call, for `threads` threads.
template <typename Call>
Code onCoder(Coder* given, unsigned threads, const Call& call) {
    if (given != nullptr) return call(given);
    Coder own;
    Code status = startCoder(&own, platform::threadBudget(threads), false) ? call(&own) : Code::OUT_OF_MEMORY;
    endCoder(&own);
    return status;
}

// Every call runs on at most the coder's threads, fewer for an image too
// small to gain from them; the bytes do not depend on it. A failed call
// leaves the coder as usable as before. The calls without a coder run on a
// coder of their own for `threads` threads.

// Codes the bytes of a whole file: a PPM image read_ppm_planes accepts as an
// image, anything else in the pass-through form.
Code compress_file(Coder* coder, const uint8_t* file, size_t size, bool astro, OutputBuffer* out);
Code compress_file(const uint8_t* file, size_t size, bool astro, unsigned threads, OutputBuffer* out);
// Codes RGB pixels whose rows lie stride bytes apart; the size must pass
// fitsContainer. Gives the container compress_file gives for a PPM file of
// the same pixels.
Code compressImage(Coder* coder, const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height,
                   bool astro, OutputBuffer* out);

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
Code readContainerInfo(const uint8_t* container, size_t size, ppmc_info* info);
// The container's structure: its header and every chunk header against the
// planes the header announces, no FSE block decoded. Each fault gives the
// status decompress_file gives for it (limits aside); damage inside an FSE
// block is not looked for.
Code checkContainer(const uint8_t* container, size_t size);

Code decompress_file(Coder* coder, const uint8_t* container, size_t size, const DecodeLimits& limits,
                     ImageOutput form, Decoded* decoded);
Code decompress_file(const uint8_t* container, size_t size, const DecodeLimits& limits, ImageOutput form,
                     unsigned threads, Decoded* decoded);

}  // namespace fsecodec
