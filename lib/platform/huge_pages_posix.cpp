// The POSIX side of the large blocks: aligned blocks from the C allocator,
// with the kernel asked for transparent huge pages behind them.
#include "huge_pages.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform {

void adviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] size_t bytes) {
#if PPMC_HUGE_PAGES && defined(MADV_HUGEPAGE)
    const uintptr_t begin =
        (reinterpret_cast<uintptr_t>(start) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(HUGE_PAGE_BYTES - 1);
    if (end > begin) {
        const int savedErrno = errno;
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        errno = savedErrno;
    }
#endif
}

void* allocateLarge(size_t bytes) {
    if (bytes < SMALLEST_HUGE_BLOCK_BYTES) return malloc(bytes == 0 ? 1 : bytes);
    const size_t rounded = wholeHugePages(bytes);
    void* block = nullptr;
    if (rounded == 0 || posix_memalign(&block, HUGE_PAGE_BYTES, rounded) != 0) return nullptr;
    adviseHugePages(block, rounded);
    return block;
}

void releaseLargeTail([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes,
                      [[maybe_unused]] size_t keep) {
#if PPMC_HUGE_PAGES
    if (bytes < SMALLEST_HUGE_BLOCK_BYTES) return;
    // The block starts on a huge page and spans whole ones, all of them its own.
    const size_t rounded = wholeHugePages(bytes);
    const size_t kept = wholeHugePages(keep);
    if (kept < rounded) {
        const int savedErrno = errno;
        madvise(static_cast<uint8_t*>(block) + kept, rounded - kept, MADV_DONTNEED);
        errno = savedErrno;
    }
#endif
}

}  // namespace platform
