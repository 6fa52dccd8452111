#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "lzw.h"

namespace lzw {

namespace {

constexpr size_t FIRST_CAPACITY = 65536;
constexpr size_t PAGE_BYTES = 4096;
// From this much fresh room on, its pages are asked for in one go.
constexpr size_t POPULATE_BYTES = size_t(1) << 20;

// Provides the pages of the room [from, to) of a grown buffer at once: the
// codec fills it page by page, and a fault for every page costs more than
// the coding of the bytes on it. Only a request, which a system without it
// refuses; the pages then come one fault at a time as before.
void populate(uint8_t* data, size_t from, size_t to) {
    if (to - from < POPULATE_BYTES) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + from + PAGE_BYTES - 1) & ~(PAGE_BYTES - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + to) & ~(PAGE_BYTES - 1);
#ifdef MADV_POPULATE_WRITE
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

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
    populate(grown, out.size, capacity);
    out.data = grown;
    out.capacity = capacity;
    return LzwResult::OK;
}

}  // namespace lzw
