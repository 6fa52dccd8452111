// fsecodec coders kept per thread: the module's fsecodec calls on one thread
// (a worker process's, say) reuse one encoder's and one decoder's memory and
// helper threads from image to image, which spares the faulting in of fresh
// planes and the starting of threads on every call. The bytes are those of
// the one-shot calls.
#pragma once

#include <cstddef>

#include "ppmcodecs/ppmcodecs.h"

namespace python {

// The calling thread's coder for `threads` threads (the calls' thread
// count), made on first use or when the count changes; nullptr when it
// cannot be made.
ppmc_fse_encoder* threadEncoder(unsigned threads);
ppmc_fse_decoder* threadDecoder(unsigned threads);

// To be called after each coding with the bytes it read or wrote: the
// thread's coders keep the memory of images up to KEPT_IMAGE_BYTES and give
// back that of larger ones, which would otherwise stay with the thread.
void afterCoding(size_t imageBytes);

// 16 megapixels: camera-sized photographs; a coder holds about three times
// an image's bytes.
constexpr size_t KEPT_IMAGE_BYTES = size_t(48) << 20;

}  // namespace python
