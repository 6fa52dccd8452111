// Checked block reads and writes on the program's two streams. A write that
// fails ends the run, so a full disk is never reported as success.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr const char* WRITE_FAILED = "cant write output";
constexpr const char* TRUNCATED_INPUT = "input is truncated";

// Gives both streams large buffers, so the many small chunk records cost few
// system calls. Call right after opening, before any other use.
void buffer_streams(FILE* in, FILE* out);

void write_bytes(FILE* out, const void* data, size_t count);
// Reads exactly count bytes or ends the run with TRUNCATED_INPUT.
void read_exact(FILE* in, void* data, size_t count);
// Copies the rest of the input to the output.
void copy_rest(FILE* in, FILE* out);
// Writes the pass-through form: five zero bytes and the whole input, read
// again from its first byte.
void write_pass_through(FILE* in, FILE* out);
