// The two directions of one fsecodec run, from an open input to an open
// output. Failures end the run through report_and_exit.
#pragma once

#include <cstdio>

#include "codec_flags.h"

namespace fsecodec {

// flags->astro selects the mode; the wide flags are decided here.
void compress_file(FILE* in, FILE* out, CodecFlags* flags);
// The flags are taken from the container.
void decompress_file(FILE* in, FILE* out, CodecFlags* flags);

}  // namespace fsecodec
