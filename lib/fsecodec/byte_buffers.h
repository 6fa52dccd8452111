// The two ends of a codec call: the input as a span read front to back with
// every read bounds-checked, and the output as the platform's growable buffer
// (output_buffer.h), handed to the caller whole at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output_buffer.h"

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

// The output, written with the platform's calls.
using platform::appendBytes;
using platform::borrowOutput;
using platform::OutputBuffer;
using platform::releaseOutput;
using platform::reserveOutput;
using platform::takeOutput;

}  // namespace fsecodec
