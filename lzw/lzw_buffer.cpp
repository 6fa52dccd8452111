#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "lzw.h"

namespace lzw {

namespace {

constexpr size_t FIRST_CAPACITY = 65536;
constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;
// From this much room on, the buffer asks for huge pages.
constexpr size_t HUGE_BUFFER_BYTES = 2 * HUGE_PAGE_BYTES;

// Asks for huge pages behind the whole huge pages of [data, data + bytes):
// the codec fills the buffer page by page, and on this kind of machine a
// fault for every 4 KiB page costs more than the coding of the bytes on it.
// Room that is never written is never faulted in, so a buffer sized from a
// bound costs only the pages its output reaches. Only a hint: a system
// without huge pages refuses it and faults small pages as before.
void hintHugePages(uint8_t* data, size_t bytes) {
    if (bytes < HUGE_BUFFER_BYTES) return;
    const uintptr_t begin =
        (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE_BYTES - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin) {
        const int savedErrno = errno;
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        errno = savedErrno;
    }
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
    hintHugePages(grown, capacity);
    out.data = grown;
    out.capacity = capacity;
    return LzwResult::OK;
}

}  // namespace lzw
