/*
 * Hints huge pages only for the whole 2 MiB pages inside the range, and restores errno so a
 * refused hint leaves no error.
 */
#include "huge_pages.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

namespace lzw {

void adviseHugePages(void* start, size_t bytes) {
    // begin rounds up and end rounds down: start 0x1000 with 4 MiB advises only [2 MiB, 4 MiB).
    const uintptr_t begin =
        (reinterpret_cast<uintptr_t>(start) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(HUGE_PAGE_BYTES - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin) {
        const int savedErrno = errno;
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        errno = savedErrno;
    }
#endif
}

}  // namespace lzw
