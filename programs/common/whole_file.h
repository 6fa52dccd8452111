// Whole files for the programs, which hand the library everything at once:
// the input is read to its end (a pipe as well as a regular file), and the
// output is written with every write checked. Paths are UTF-8 on every
// system; files are opened in binary mode. A failed call leaves errno set,
// so the programs word every system's failures alike.
//
// These are the programs' own system calls, kept beside them rather than in
// the library: the library works from buffer to buffer and the programs
// reach it through its public header alone, whose interface would otherwise
// grow by file calls no other user needs. Each system's side is its own file
// (whole_file_posix.cpp, whole_file_windows.cpp), beside what they share
// (whole_file.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace programs {

// A file's bytes in a block from ppmc_alloc, released with ppmc_free.
struct WholeFile {
    uint8_t* bytes;
    size_t size;
};

// A file descriptor; negative when opening failed.
int openForReading(const char* path);
// Creates the file, or empties an existing one, for writing.
int createForWriting(const char* path);
// True when something exists at path.
bool pathExists(const char* path);
// Closes the file; false when that failed (for a written file, its last
// bytes may not have reached the disk).
bool closeFile(int fd);

// Reads the open file to its end. False, with file empty, when it cannot be
// read (errno tells why) or memory runs out.
bool readWholeFile(int fd, WholeFile& file);

// As readWholeFile, for the file at path.
bool readWholeFile(const char* path, WholeFile& file);

// Writes all the bytes, going on after interrupted and partial writes. False,
// with errno set, as soon as a write fails (a full disk, say).
bool writeAll(int fd, const uint8_t* bytes, size_t size);

}  // namespace programs
