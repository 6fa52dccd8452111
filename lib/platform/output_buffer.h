// The growable byte buffer every coder and codec writes its output into: the
// bytes are handed to the caller whole at the end, who releases them with
// free (through ppmc_free for a caller of the library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// The first block a buffer takes holds at least this much, enough for a
// small container or a header without a second allocation.
constexpr size_t SMALLEST_OUTPUT_BYTES = 4096;

// bytes[0, size) are written; the buffer holds capacity bytes. A zeroed
// OutputBuffer is empty and owns nothing. A borrowed buffer writes into
// memory it does not own (such as room in front of a codec's working
// memory) until it needs more than that holds: it then moves into a block of
// its own.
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

// Makes room for at least `more` bytes past the end without the buffer
// holding more than limit bytes. Growth doubles the capacity (at least
// SMALLEST_OUTPUT_BYTES, at most limit), so the copies of a growing buffer
// stay linear in its size. A block of SMALLEST_HUGE_BLOCK_BYTES or more
// (huge_pages.h) is on huge pages: a buffer is written once from start to
// end, and small pages would cost a fault every 4 KiB. false, with the
// buffer unchanged, when size + more passes limit or the memory cannot be
// had.
bool reserveOutput(OutputBuffer* out, size_t more, size_t limit = SIZE_MAX);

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

}  // namespace platform
