// The Windows side of the large blocks: the C runtime's heap, whose large
// blocks the system maps fresh and zero-filled on first touch. free must
// release them, so they cannot come from VirtualAlloc.
#include <cstdlib>

#include "huge_pages.h"

namespace platform {

void adviseHugePages(void*, size_t) {}

void* allocateLarge(size_t bytes) {
    if (bytes < SMALLEST_HUGE_BLOCK_BYTES) return malloc(bytes == 0 ? 1 : bytes);
    const size_t rounded = wholeHugePages(bytes);
    return rounded == 0 ? nullptr : malloc(rounded);
}

void releaseLargeTail(void*, size_t, size_t) {}

}  // namespace platform
