// The fsecodec container: width and height as 16-bit little-endian numbers,
// the flag byte, then the chunk streams of planes 0, 1 and 2. A width or
// height of 0 marks the pass-through form: the rest of the file is the
// original input.
#pragma once

#include <cstdio>

#include "codec_flags.h"
#include "plane_image.h"

namespace fsecodec {

constexpr size_t CONTAINER_HEADER_BYTES = 5;

// Bytes of plane p's byte form, as fixed by the header.
size_t planeBytes(const PlaneImage& image, const CodecFlags& flags, int p);

// Writes the header and the three packed planes.
void write_container(FILE* out, const PlaneImage& image, const CodecFlags& flags);
// Reads the header: the image size (no planes yet) and the flags.
void read_container(FILE* in, PlaneImage* image, CodecFlags* flags);

}  // namespace fsecodec
