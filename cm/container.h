// The CM container, both directions: a kind byte, then for an image the width
// and height as LEB128 and the arithmetic-coded samples, for anything else the
// LZW stream of its bytes. Each direction is the whole of cmenc or cmdec after
// the command line, over an open input stream and a path for the new output
// file; cmdec's is also what the fuzz harness drives.
#pragma once

#include <cstdio>

namespace cm {

struct Model;

constexpr int KIND_IMAGE = 0x45;  // "E": an accepted PPM image
constexpr int KIND_DATA = 0x65;   // "e": any other input, through LZW

// Writes the container of the input read from its start: an accepted PPM
// image (ppm_header.h) becomes the image kind, anything else the data kind.
// Takes ownership of in and closes it. The output file is created only once
// the image has been read and the model allocated, so an image refused on its
// size or cut short leaves no file. model is the caller's: it is initialised
// here for an image and left for the caller to keep or release. Returns the
// exit status, 0 or 1.
int encodeContainer(FILE* in, const char* outPath, Model& model);

// Restores the PPM image or the data bytes of a container. Takes ownership of
// in and closes it. The output file is created only once the header has been
// read and the image buffer allocated, so a container refused up front leaves
// no file. model is the caller's: it is initialised here for an image of at
// least one pixel and left for the caller to keep or release. Returns the exit
// status, 0 or 1.
int decodeContainer(FILE* in, const char* outPath, Model& model);

}  // namespace cm
