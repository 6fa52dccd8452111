// Checked block reads and writes on the program's two streams. A write that
// fails ends the run, so a full disk is never reported as success.
#pragma once

#include <cstddef>
#include <cstdio>

namespace fsecodec {

constexpr const char* WRITE_FAILED = "cant write output";
constexpr const char* TRUNCATED_INPUT = "input is truncated";

// Gives both streams large buffers, so the many small chunk records cost few
// system calls. Call right after opening, before any other use.
void bufferStreams(FILE* in, FILE* out);

void writeBytes(FILE* out, const void* data, size_t count);
// Reads exactly count bytes or ends the run with TRUNCATED_INPUT.
void readExact(FILE* in, void* data, size_t count);
// Copies the rest of the input to the output.
void copyRest(FILE* in, FILE* out);
// Writes the pass-through form: five zero bytes and the whole input, read
// again from its first byte.
void writePassThrough(FILE* in, FILE* out);

}  // namespace fsecodec
