#include "big_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {
constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;
}

void* big_buffer_alloc(size_t bytes)
{
    if (bytes < HUGE_PAGE_BYTES)
        return malloc(bytes == 0 ? 1 : bytes);
    void* buffer = nullptr;
    size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    if (rounded < bytes || posix_memalign(&buffer, HUGE_PAGE_BYTES, rounded) != 0)
        return nullptr;
    // Only a hint: without huge pages the buffer works the same.
    madvise(buffer, rounded, MADV_HUGEPAGE);
    return buffer;
}

void big_buffer_free(void* buffer)
{
    free(buffer);
}
