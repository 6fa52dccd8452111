#include <cstdint>
#include <cstdlib>

#include "huge_pages.h"
#include "lzw.h"

namespace lzw {

namespace {

constexpr size_t FIRST_CAPACITY = 65536;

}  // namespace

LzwResult reserveBytes(LzwBuffer& out, size_t count, size_t limit) {
    if (count <= out.capacity - out.size) return LzwResult::OK;
    if (out.size > limit || count > limit - out.size) return LzwResult::OVER_LIMIT;
    const size_t needed = out.size + count;
    size_t capacity = out.capacity < FIRST_CAPACITY ? FIRST_CAPACITY : out.capacity;
    while (capacity < needed && capacity <= SIZE_MAX / 2) capacity *= 2;
    if (capacity < needed) capacity = needed;
    if (capacity > limit) capacity = limit;
    uint8_t* grown = static_cast<uint8_t*>(realloc(out.data, capacity));
    if (grown == nullptr) return LzwResult::OUT_OF_MEMORY;
    // The codec fills the buffer page by page: a large one asks for huge
    // pages. Room that is never written is never faulted in, so a buffer
    // sized from a bound costs only the pages its output reaches.
    if (capacity >= platform::SMALLEST_HUGE_BLOCK_BYTES) platform::adviseHugePages(grown, capacity);
    out.data = grown;
    out.capacity = capacity;
    return LzwResult::OK;
}

}  // namespace lzw
