// Whole files for cmenc and cmdec, which hand the library everything at once:
// the input is read to its end (a pipe as well as a regular file), and the
// output is written with every write and the close checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace cm {

// data is released with free (or null for an empty file); false when the
// file cannot be opened or read, or memory runs out.
bool readWholeFile(const char* path, uint8_t*& data, size_t& size);

// Writes count bytes; false when any of them could not be written.
bool writeBytes(FILE* out, const uint8_t* bytes, size_t count);

}  // namespace cm
