// The fsecodec container: width and height as 16-bit little-endian numbers,
// the flag byte, then the chunk streams of planes 0, 1 and 2. A width or
// height of 0 marks the pass-through form: the rest of the file is the
// original input.
#pragma once

#include <cstddef>

#include "byte_buffers.h"
#include "chunks.h"
#include "codec_flags.h"
#include "error_code.h"
#include "plane_image.h"

namespace fsecodec {

using ppmc::Code;
using ppmc::isError;

constexpr size_t CONTAINER_HEADER_BYTES = 5;

// Bytes of plane p's byte form, as fixed by the header.
size_t planeBytes(const PlaneImage& image, const CodecFlags& flags, int p);

// Room for writing the container of an image of `samples` pixels whose
// planes are all narrow and whose chunks are each no larger than the bytes
// they stand for (the usual case; write_container copes with the rest).
size_t containerRoom(uint64_t samples);

inline bool isPassThrough(const PlaneImage& image) { return image.width == 0 || image.height == 0; }

// Writes the header and the three packed planes (codes of write_chunks),
// the chunks coded on the workers with the scratch (see writeChunkStreams).
Code write_container(OutputBuffer* out, const PlaneImage& image, const CodecFlags& flags,
                     Workers workers = ONE_THREAD, ChunkScratch* scratch = nullptr);
// Reads the header: the image size (no planes yet) and the flags.
// Code::TRUNCATED_INPUT when the input is shorter than a header.
Code read_container(ByteReader* in, PlaneImage* image, CodecFlags* flags);

// Five zero bytes, then the input unchanged.
Code writePassThrough(OutputBuffer* out, const uint8_t* input, size_t size);

}  // namespace fsecodec
