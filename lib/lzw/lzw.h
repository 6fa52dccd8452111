// Byte-oriented LZW with 9..16-bit codes, a clear code when the dictionary is
// full and an end code. Both directions work from a span of memory onto the
// end of a growing buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lzw {

enum class LzwResult : uint8_t {
    OK,
    BAD_CODE,       // a code the dictionary cannot yet hold: the stream is damaged
    OUT_OF_MEMORY,  // the output or the coder's tables could not be allocated
    OVER_LIMIT,     // the output would pass the caller's limit
};

// Bytes from malloc (or none yet: data null, capacity 0). The coders append
// to it and grow it; the caller frees data whatever the result.
struct LzwBuffer {
    uint8_t* data;
    size_t size;
    size_t capacity;
};

// Appends the LZW stream of in[0..size) to out: OK or OUT_OF_MEMORY.
LzwResult lzwEncode(const uint8_t* in, size_t size, LzwBuffer& out);

// Appends the bytes restored from the stream in[0..size) to out, which never
// grows past maxBytes bytes. OK after the end code or at the end of the input
// (a partly assembled last code is dropped); otherwise out keeps every string
// restored before the failure.
LzwResult lzwDecode(const uint8_t* in, size_t size, uint64_t maxBytes, LzwBuffer& out);

// Makes room for count more bytes without out passing limit bytes; growth
// doubles. OK, OUT_OF_MEMORY or OVER_LIMIT (out then unchanged).
LzwResult reserveBytes(LzwBuffer& out, size_t count, size_t limit);

}  // namespace lzw
