#include "big_buffer.h"

#include <cstdint>
#include <cstdlib>

namespace fsecodec {

namespace {
// From this size on a buffer takes whole huge pages: one fault and the
// zeroing of the unused rest cost less than a fault for every small page.
constexpr size_t SMALLEST_HUGE_BUFFER_BYTES = HUGE_PAGE_BYTES / 64;
}  // namespace

void* bigBufferAlloc(size_t bytes) {
    if (bytes < SMALLEST_HUGE_BUFFER_BYTES) return malloc(bytes == 0 ? 1 : bytes);
    void* buffer = nullptr;
    size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    if (rounded < bytes || posix_memalign(&buffer, HUGE_PAGE_BYTES, rounded) != 0) return nullptr;
    hintHugePages(buffer, rounded);
    return buffer;
}

void bigBufferFree(void* buffer) { free(buffer); }

void bigBufferRelease(void* buffer, size_t bytes, size_t keep) {
    if (bytes < SMALLEST_HUGE_BUFFER_BYTES) return;
    // The block starts on a huge page and spans whole ones, all of them its own.
    size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    size_t kept = (keep + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    if (kept < rounded) madvise(static_cast<uint8_t*>(buffer) + kept, rounded - kept, MADV_DONTNEED);
}

void touchPages(void* start, size_t bytes, Workers workers) {
    constexpr size_t SMALL_PAGE_BYTES = 4096;
    // Spans end on huge-page boundaries, so no two threads share one.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t end = begin + bytes;
    const uintptr_t firstSpan = begin & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    const size_t spans = (end - firstSpan + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES;
    runTasks(workers, spans, [&](size_t span, unsigned) {
        uintptr_t from = firstSpan + span * HUGE_PAGE_BYTES;
        uintptr_t to = from + HUGE_PAGE_BYTES < end ? from + HUGE_PAGE_BYTES : end;
        if (from < begin) from = begin;
        // Every small page, for systems that give no huge ones.
        for (uintptr_t at = from; at < to; at += SMALL_PAGE_BYTES)
            *reinterpret_cast<volatile uint8_t*>(at) = 0;
    });
}

}  // namespace fsecodec
