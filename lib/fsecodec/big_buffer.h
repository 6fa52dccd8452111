// Large working buffers: the planes and the high bytes of a wide plane. They
// are backed by huge pages where the system allows: on this kind of machine a
// page fault costs more than the codec's own work on the page.
#pragma once

#include <sys/mman.h>

#include <cstddef>

#include "parallel.h"

namespace fsecodec {

constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;

// Asks for huge pages behind [start, start + bytes). Only a hint: without
// them the memory works the same, so a refusal is no error.
inline void hintHugePages(void* start, size_t bytes) { madvise(start, bytes, MADV_HUGEPAGE); }

// nullptr when the memory cannot be had. Contents are undefined. The block
// comes from the C allocator, so realloc and free take it too: that is how an
// output buffer reaches the caller, who releases it with ppmc_free.
void* bigBufferAlloc(size_t bytes);
void bigBufferFree(void* buffer);

// Gives the whole huge pages of a block from bigBufferAlloc(bytes) that lie
// past its first `keep` bytes back to the system; the block stays whole and
// may still be freed. A small block comes from the C allocator's own heap,
// which shares its pages with other blocks and the allocator's records, so it
// is left as it is.
void bigBufferRelease(void* buffer, size_t bytes, size_t keep);

// Faults in the pages of [start, start + bytes) on the workers, each
// taking whole huge pages. The system clears every page it hands out; done
// here, the threads clear different pages side by side, where the codec's own
// first touches, band by band, would have them wait for each other on the
// same huge page. The bytes' contents are undefined afterwards as before.
void touchPages(void* start, size_t bytes, Workers workers);

}  // namespace fsecodec
