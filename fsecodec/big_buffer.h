// Large working buffers (planes and their scratch space). They are backed by
// huge pages where the system allows: on this kind of machine a page fault
// costs more than the codec's own work on the page.
#pragma once

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>

constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;

// Asks for huge pages behind [start, start + bytes). Only a hint: without
// them the memory works the same. A refusal must not leave an error number
// for a later message to report.
inline void hint_huge_pages(void* start, size_t bytes) {
    int saved_errno = errno;
    madvise(start, bytes, MADV_HUGEPAGE);
    errno = saved_errno;
}

// nullptr when the memory cannot be had. Contents are undefined.
void* big_buffer_alloc(size_t bytes);
void big_buffer_free(void* buffer);
