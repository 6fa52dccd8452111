// The two ends of a codec call: the input as a span read front to back with
// every read bounds-checked, and the output as a growable malloc'd buffer that
// is handed to the caller whole at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fsecodec {

struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos;  // next unread byte
};

inline size_t bytesLeft(const ByteReader& reader) { return reader.size - reader.pos; }

// The next count bytes, which the reader moves past; nullptr (and no move)
// when fewer are left.
inline const uint8_t* takeBytes(ByteReader* reader, size_t count) {
    if (count > bytesLeft(*reader)) return nullptr;
    const uint8_t* bytes = reader->data + reader->pos;
    reader->pos += count;
    return bytes;
}

// bytes[0, size) are written; the buffer holds capacity bytes. A zeroed
// OutputBuffer is empty and owns nothing. A borrowed buffer writes into
// memory it does not own (the room in front of an image's planes) until it
// needs more than that holds: it then moves into a block of its own.
struct OutputBuffer {
    uint8_t* bytes;
    size_t size;
    size_t capacity;
    bool borrowed;
};

// Starts an empty buffer in someone else's memory.
inline void borrowOutput(OutputBuffer* out, uint8_t* bytes, size_t capacity) {
    *out = OutputBuffer{bytes, 0, capacity, true};
}

// Makes room for at least `more` bytes past the end; false when memory cannot
// be had (the buffer is then unchanged).
bool reserveOutput(OutputBuffer* out, size_t more);

// Only after reserveOutput has made room for them.
inline void appendBytes(OutputBuffer* out, const void* data, size_t count) {
    if (count != 0) memcpy(out->bytes + out->size, data, count);
    out->size += count;
}

// Hands the bytes of an owning buffer over (never nullptr, even for no
// bytes; nullptr only when not even one byte of memory can be had) and leaves
// the buffer empty. The caller releases them with free.
uint8_t* takeOutput(OutputBuffer* out, size_t* size);

// Empties the buffer, releasing what it owns.
void releaseOutput(OutputBuffer* out);

}  // namespace fsecodec
