// Large working buffers (planes and their scratch space). They are backed by
// huge pages where the system allows: on this kind of machine a page fault
// costs more than the codec's own work on the page.
#pragma once

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>

namespace fsecodec {

constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;

// Asks for huge pages behind [start, start + bytes). Only a hint: without
// them the memory works the same. A refusal must not leave an error number
// for a later message to report.
inline void hintHugePages(void* start, size_t bytes) {
    int savedErrno = errno;
    madvise(start, bytes, MADV_HUGEPAGE);
    errno = savedErrno;
}

// nullptr when the memory cannot be had. Contents are undefined.
void* bigBufferAlloc(size_t bytes);
void bigBufferFree(void* buffer);

}  // namespace fsecodec
