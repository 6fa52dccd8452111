// The whole of cmdec after the command line: reads a CM container from an
// open stream and writes the restored PPM image or data bytes to a new file.
// cmdec's main and the fuzz harness both run it.
#pragma once

#include <cstdio>

struct Model;

// Takes ownership of in and closes it. The output file is created only once
// the header has been read and the image buffer allocated, so a container
// refused up front leaves no file. model is the caller's: it is initialised
// here for an image of at least one pixel and left for the caller to keep or
// release. Returns the exit status, 0 or 1.
int decodeContainer(FILE* in, const char* outPath, Model& model);
