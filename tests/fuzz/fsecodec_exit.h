// fsecodec ends a failed run with exit(1) from report_and_exit. The fuzz
// targets link this file's report_and_exit and big_buffer functions instead of
// the program's: a failure jumps back to the target, which then releases the
// buffers the run still held. Plane buffers above BIG_BUFFER_LIMIT bytes are
// refused, as if memory had run out, so each run stays small.
#pragma once

#include <csetjmp>
#include <cstddef>

constexpr size_t BIG_BUFFER_LIMIT = size_t(1) << 20;

// Where report_and_exit jumps to; armed while a codec call runs.
extern jmp_buf fsecodecExit;
extern bool fsecodecArmed;

// Frees every buffer that big_buffer_alloc handed out and nobody freed.
void releaseBigBuffers();
