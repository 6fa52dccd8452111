// How whole_file.h's calls are split: whole_file.cpp holds what every system
// does alike (the block grown as a file is read, the loops over partial
// reads and writes), each system's file (whole_file_posix.cpp,
// whole_file_windows.cpp) its system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "whole_file.h"

namespace programs {

// ---- Each system's side

// One read of at most room bytes at the file position: the bytes read, 0 at
// the end of the file, negative (errno set) when it failed.
ptrdiff_t readSome(int fd, uint8_t* to, size_t room);

// One write of at most size bytes: the bytes written, 0 or negative (errno
// set) when it failed.
ptrdiff_t writeSome(int fd, const uint8_t* bytes, size_t size);

// Called when ppmc_alloc gave no block: sets errno where the allocator
// behind it does not.
void noteOutOfMemory();

// ---- The shared side

// The block a file is first read into: for a regular file of
// regularFileBytes bytes, one byte more, to see it end in one read; for 0 (a
// pipe, an empty file, a size unknown) a small block that grows.
size_t firstCapacity(int64_t regularFileBytes);

// Gives the empty file a block of capacity bytes; false when memory runs out.
bool startBlock(WholeFile& file, size_t capacity);

// Reads on to the end of the file into file's block of capacity bytes,
// doubling it as it fills. False when a read fails or memory runs out, with
// the file released (failReading).
bool readToEnd(int fd, WholeFile& file, size_t capacity);

// Releases the file's block and empties it, keeping errno; returns false.
bool failReading(WholeFile& file);

}  // namespace programs
