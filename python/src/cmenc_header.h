// cmenc's choice between the two kinds, made before coding so that a PPM
// image can be coded in steps: the one header form cmenc takes as an image
// ("P6\n", width, a separator, height, a separator, "255\n"), read exactly
// as cmenc reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace python {

struct CmencImage {
    uint32_t width;
    uint32_t height;
    const uint8_t* pixels;  // width x height x 3 bytes, RGB
};

// True when cmenc codes the file as an image that it holds whole: the
// accepted header, sides that fit in 32 bits and all the pixels present.
// Everything else (data kind, or a header cmenc accepts but then fails on)
// is left to ppmc_cm_encode_file, which gives cmenc's answer in one call.
bool findCmencImage(const uint8_t* file, size_t size, CmencImage& image);

}  // namespace python
