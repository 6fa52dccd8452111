// Whole files for cmenc and cmdec, which hand the library everything at once:
// the input is read to its end (a pipe as well as a regular file), and the
// output is written with every write and the close checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace cm {

// data is from malloc (or null for an empty file); false when the file
// cannot be opened or read, or memory runs out.
bool readWholeFile(const char* path, uint8_t*& data, size_t& size);

// A file's bytes for reading only. A regular file is mapped: its pages come
// straight from the system's cache, with no copy and no fresh memory to fault
// in, which for a large file costs more than a fast codec's work on it. Any
// other file (a pipe, a device, or a regular one the system cannot map) is
// read as readWholeFile reads it. A mapped file must not shrink while it is
// in use.
struct WholeFile {
    const uint8_t* data;  // size bytes; not null, even for an empty file
    size_t size;
    void* mapping;  // the mapped pages, or null when the bytes were read
    uint8_t* copy;  // the bytes read, from malloc, or null
};

// False when the file cannot be opened or read, or memory runs out; the
// file then holds nothing to release.
bool openWholeFile(const char* path, WholeFile& file);
void closeWholeFile(WholeFile& file);

// Writes count bytes; false when any of them could not be written.
bool writeBytes(FILE* out, const uint8_t* bytes, size_t count);

}  // namespace cm
