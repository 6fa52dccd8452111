// The huge-page spans of a range, the same on every system.
#include "huge_pages.h"

#include <cstdint>

namespace platform {

namespace {
constexpr size_t SMALL_PAGE_BYTES = 4096;
}  // namespace

size_t hugePageSpans(const void* start, size_t bytes) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    // For example, a start 1 MiB past an aligned address with 2 MiB of bytes gives (1 MiB + 2 MiB
    // + 2 MiB - 1) / 2 MiB = 2 spans.
    const uintptr_t firstSpan = begin & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    return (begin + bytes - firstSpan + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES;
}

void touchHugePageSpan(void* start, size_t bytes, size_t span) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t end = begin + bytes;
    // The span's aligned huge page, cut to the range at both ends, so the first and last spans may
    // be partial.
    uintptr_t from = (begin & ~uintptr_t(HUGE_PAGE_BYTES - 1)) + span * HUGE_PAGE_BYTES;
    const uintptr_t to = from + HUGE_PAGE_BYTES < end ? from + HUGE_PAGE_BYTES : end;
    if (from < begin) from = begin;
    // The volatile store keeps each zero write from being dropped, and one is made every 4 KiB
    // from the span's start.
    for (uintptr_t at = from; at < to; at += SMALL_PAGE_BYTES) *reinterpret_cast<volatile uint8_t*>(at) = 0;
}

}  // namespace platform
