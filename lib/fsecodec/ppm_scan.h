// The PPM header as fsecodec reads it, which decides what its container
// stores as an image and what it passes through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error_code.h"

namespace fsecodec {

using ppmc::Code;
using ppmc::isError;

struct PpmHeader {
    uint32_t width;
    uint32_t height;
    size_t pixelsAt;  // the first pixel byte; width x height x 3 follow
};

// Reads the header as C's scanf family reads it: "P6\n" byte by byte, then
// fscanf's "%u%u" and "%u", then one byte of any value, and the pixels right
// after it. Code::OK when the maximum value is 255, both sides at least 1 and
// every pixel byte present; otherwise Code::NOT_PPM, Code::PPM_UNSUPPORTED,
// Code::PPM_TRUNCATED, or Code::IMAGE_TOO_LARGE when the pixels would not fit
// in size_t, with header zeroed. The container's own size limits are not
// checked here.
Code scanPpmHeader(const uint8_t* file, size_t size, PpmHeader* header);

}  // namespace fsecodec
