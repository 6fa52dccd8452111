// The fsecodec program's side of a run, around the library call: the error
// exit, the input file in memory and the checked write of the output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsecodec {

// The message on standard error, with the system's text when a system call
// failed (errno set), then exit status 1.
[[noreturn]] void report_and_exit(const char* message);

// The whole input file in memory, in a block from bigBufferAlloc.
struct InputFile {
    uint8_t* bytes;
    size_t size;
};

// Ends the run with "cant read input" when the file cannot be read.
InputFile readInput(int fd);

// Writes all the bytes; a write that fails ends the run with "cant write
// output", so a full disk is never reported as success.
void writeOutput(int fd, const uint8_t* bytes, size_t size);

}  // namespace fsecodec
