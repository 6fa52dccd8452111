// Large zero-filled regions that are mostly never touched, such as a hashed
// table: unlike a block from allocateLarge, a region comes zeroed, and only
// its front is put on huge pages, so that the pages of a sparse rest cost
// memory only where they are written.
#pragma once

#include <cstddef>

namespace platform {

// Reserves bytes zero-filled bytes starting on a huge-page boundary, and
// returns that start, or nullptr when the memory cannot be had. The first
// hugeBytes, rounded up to whole huge pages, ask for huge pages (only a hint,
// which leaves errno as it was). *mapping receives what releaseZeroedRegion
// gives back.
void* reserveZeroedRegion(size_t bytes, size_t hugeBytes, void** mapping);

// Gives back a region reserved with the same bytes; nullptr is left alone.
void releaseZeroedRegion(void* mapping, size_t bytes);

}  // namespace platform
