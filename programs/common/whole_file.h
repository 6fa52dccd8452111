// Whole files for the programs, which hand the library everything at once:
// the input is read to its end (a pipe as well as a regular file), and the
// output is written with every write checked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace programs {

// A file's bytes in a block from ppmc_alloc, released with ppmc_free.
struct WholeFile {
    uint8_t* bytes;
    size_t size;
};

// Reads the open file to its end. False, with file empty, when it cannot be
// read (errno tells why) or memory runs out.
bool readWholeFile(int fd, WholeFile& file);

// As readWholeFile, for the file at path.
bool readWholeFile(const char* path, WholeFile& file);

// Writes all the bytes, going on after interrupted and partial writes. False,
// with errno set, as soon as a write fails (a full disk, say).
bool writeAll(int fd, const uint8_t* bytes, size_t size);

}  // namespace programs
