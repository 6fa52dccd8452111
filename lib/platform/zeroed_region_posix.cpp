// The POSIX side of the zeroed regions: an anonymous private mapping, whose
// pages the kernel hands out zeroed as they are first touched.
#include "zeroed_region.h"

#include <sys/mman.h>

#include <cstdint>

#include "huge_pages.h"

namespace platform {

namespace {

// One huge page more than the whole huge pages of the region, so that a start
// on a huge-page boundary, with the region's whole huge pages behind it, lies
// inside whatever the system hands out. 0 when that does not fit a size_t.
size_t mappedBytes(size_t bytes) {
    const size_t rounded = wholeHugePages(bytes);
    return rounded == 0 || rounded + HUGE_PAGE_BYTES < rounded ? 0 : rounded + HUGE_PAGE_BYTES;
}

}  // namespace

void* reserveZeroedRegion(size_t bytes, size_t hugeBytes, void** mapping) {
    *mapping = nullptr;
    const size_t mapped = mappedBytes(bytes);
    if (mapped == 0) return nullptr;
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    *mapping = region;
    void* start =
        reinterpret_cast<void*>((uintptr_t(region) + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1));
    adviseHugePages(start, hugeBytes < mapped - HUGE_PAGE_BYTES ? hugeBytes : mapped - HUGE_PAGE_BYTES);
    return start;
}

void releaseZeroedRegion(void* mapping, size_t bytes) {
    if (mapping != nullptr) munmap(mapping, mappedBytes(bytes));
}

}  // namespace platform
