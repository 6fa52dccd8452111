// Byte-oriented LZW with 9..16-bit codes, a clear code when the dictionary is
// full and an end code. Both directions work from a span of memory onto the
// end of a growing buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error_code.h"
#include "output_buffer.h"

namespace lzw {

using ppmc::Code;
using ppmc::isError;

// Appends the LZW stream of in[0..size) to out: OK or OUT_OF_MEMORY (the
// output or the coder's tables could not be allocated).
Code lzwEncode(const uint8_t* in, size_t size, platform::OutputBuffer& out);

// Appends the bytes restored from the stream in[0..size) to out, which never
// grows past maxBytes bytes. OK after the end code or at the end of the input
// (a partly assembled last code is dropped); DAMAGED_INPUT for a code the
// dictionary cannot yet hold, OVER_LIMIT past maxBytes, OUT_OF_MEMORY. On a
// failure out keeps every string restored before it.
Code lzwDecode(const uint8_t* in, size_t size, uint64_t maxBytes, platform::OutputBuffer& out);

// Makes room for count more bytes without out passing limit bytes (see
// platform::reserveOutput). OK, OUT_OF_MEMORY or OVER_LIMIT (out then
// unchanged).
inline Code reserveBytes(platform::OutputBuffer& out, size_t count, size_t limit) {
    if (out.size > limit || count > limit - out.size) return Code::OVER_LIMIT;
    return platform::reserveOutput(&out, count, limit) ? Code::OK : Code::OUT_OF_MEMORY;
}

}  // namespace lzw
