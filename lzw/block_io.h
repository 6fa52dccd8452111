// Block buffering over a FILE*: the LZW coders move one byte at a time, and
// going through the stream library for each byte would dominate their cost.
#pragma once

#include <cstdint>
#include <cstdio>

namespace lzw {

constexpr uint32_t LZW_IO_BLOCK = 65536;

struct BlockReader {
    FILE* in;
    uint32_t pos;  // next unread byte of buffer
    uint32_t end;  // bytes valid in buffer
    uint8_t buffer[LZW_IO_BLOCK];
};

struct BlockWriter {
    FILE* out;
    uint32_t fill;  // bytes waiting in buffer
    bool failed;    // a block write came up short
    uint8_t buffer[LZW_IO_BLOCK];
};

inline void startReader(BlockReader& reader, FILE* in) {
    reader.in = in;
    reader.pos = 0;
    reader.end = 0;
}

// Returns false at the end of the input (or on a read error, which the
// caller tells apart with ferror).
inline bool refillReader(BlockReader& reader) {
    reader.end = uint32_t(fread(reader.buffer, 1, LZW_IO_BLOCK, reader.in));
    reader.pos = 0;
    return reader.end != 0;
}

// The next byte, or -1 at the end of the input.
inline int32_t readByte(BlockReader& reader) {
    if (reader.pos == reader.end && !refillReader(reader)) return -1;
    return reader.buffer[reader.pos++];
}

inline void startWriter(BlockWriter& writer, FILE* out) {
    writer.out = out;
    writer.fill = 0;
    writer.failed = false;
}

inline void flushWriter(BlockWriter& writer) {
    if (writer.fill != 0 && fwrite(writer.buffer, 1, writer.fill, writer.out) != writer.fill)
        writer.failed = true;
    writer.fill = 0;
}

inline void writeByte(BlockWriter& writer, uint8_t byte) {
    writer.buffer[writer.fill++] = byte;
    if (writer.fill == LZW_IO_BLOCK) flushWriter(writer);
}

void writeBytes(BlockWriter& writer, const uint8_t* bytes, uint32_t count);

}  // namespace lzw
