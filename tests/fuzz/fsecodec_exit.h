// fsecodec ends a failed run with exit(1) from report_and_exit. The fuzz
// targets link this file's report_and_exit, bigBufferAlloc and bigBufferFree instead of
// the program's: a failure jumps back to the target, which then releases the
// buffers the run still held. Plane buffers above BIG_BUFFER_LIMIT bytes are
// refused, as if memory had run out, so each run stays small.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "codec.h"

constexpr size_t BIG_BUFFER_LIMIT = size_t(1) << 20;

// Where report_and_exit jumps to; armed while a codec call runs.
extern jmp_buf fsecodecExit;
extern bool fsecodecArmed;

// Frees every buffer that bigBufferAlloc handed out and nobody freed.
void releaseBigBuffers();

// What one codec run wrote, in a buffer of open_memstream's (free it).
struct CodecOutput {
    char* bytes;
    size_t size;
};

// Runs one direction of the codec on the bytes; false when the run ended
// through report_and_exit.
bool runCodec(bool compress, const uint8_t* data, size_t size, fsecodec::CodecFlags* flags, CodecOutput* out);
