// Byte-oriented LZW with 9..16-bit codes, a clear code when the dictionary is
// full and an end code. Both directions work on two open streams and close
// them when done.
#pragma once

#include <cstdio>

namespace lzw {

// Compresses all of in to out. Returns false when the input could not be read
// to its end, or any write, the final flush or a close failed.
bool lzwEncode(FILE* in, FILE* out);

// Restores the bytes of an LZW stream read from in. Returns 0 after the end
// code or the end of the input, 1 on a code the dictionary cannot yet hold,
// a read error, or a failed write or close. Closes both streams either way.
int lzwDecode(FILE* in, FILE* out);

}  // namespace lzw
