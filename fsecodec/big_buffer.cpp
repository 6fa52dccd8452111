#include "big_buffer.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>

namespace {
constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;
// From this size on a buffer takes whole huge pages: one fault and the
// zeroing of the unused rest cost less than a fault for every small page.
constexpr size_t SMALLEST_HUGE_BUFFER_BYTES = HUGE_PAGE_BYTES / 64;
}

void* big_buffer_alloc(size_t bytes)
{
    if (bytes < SMALLEST_HUGE_BUFFER_BYTES)
        return malloc(bytes == 0 ? 1 : bytes);
    void* buffer = nullptr;
    size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    if (rounded < bytes || posix_memalign(&buffer, HUGE_PAGE_BYTES, rounded) != 0)
        return nullptr;
    // Only a hint: without huge pages the buffer works the same. A refusal
    // must not leave an error number for a later message to report.
    int saved_errno = errno;
    madvise(buffer, rounded, MADV_HUGEPAGE);
    errno = saved_errno;
    return buffer;
}

void big_buffer_free(void* buffer)
{
    free(buffer);
}
