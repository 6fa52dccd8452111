// Huge pages for large blocks: a block the codecs fill page by page costs a
// page fault, and the system's clearing of the page, for every 4 KiB page
// otherwise, which is more than the coding of the bytes on it.
#pragma once

#include <cstddef>

// WebAssembly's linear memory has no pages to advise: there the requests
// for huge pages are left out. On Windows a block that free releases comes
// from the C runtime's heap, which neither aligns it to a huge page nor lets
// pages of it go back: there the blocks are plain ones, and the system's large
// pages serve the zeroed regions (zeroed_region.h), which need no free.
#if defined(__EMSCRIPTEN__) || defined(_WIN32)
#define PPMC_HUGE_PAGES 0
#else
#define PPMC_HUGE_PAGES 1
#endif

namespace platform {

constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;

// From this size on a block takes whole huge pages: one fault and the
// clearing of the unused rest cost less than a fault for every small page.
constexpr size_t SMALLEST_HUGE_BLOCK_BYTES = HUGE_PAGE_BYTES / 64;

// bytes rounded up to whole huge pages; 0 when that does not fit a size_t.
constexpr size_t wholeHugePages(size_t bytes) {
    const size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    return rounded < bytes ? 0 : rounded;
}

// Asks for huge pages behind the whole huge pages of [start, start + bytes).
// Only a hint: a system without them refuses it and leaves small pages; no
// error and no changed errno result.
void adviseHugePages(void* start, size_t bytes);

// A block of at least bytes bytes (one for 0) that free releases, so that it
// can be handed to a caller of the library. A block of
// SMALLEST_HUGE_BLOCK_BYTES or more spans whole huge pages and, where
// PPMC_HUGE_PAGES is set, starts on one, with huge pages asked for. Contents are undefined. nullptr when the
// memory cannot be had.
void* allocateLarge(size_t bytes);

// Gives the whole huge pages of a block from allocateLarge(bytes) that lie
// past its first `keep` bytes back to the system; the block stays whole and
// may still be freed (the pages come back zeroed if touched again). Only
// where PPMC_HUGE_PAGES is set: elsewhere the block is kept whole. A small
// block comes from the C allocator's own heap, which shares its pages with
// other blocks and the allocator's records, so it is left as it is.
void releaseLargeTail(void* block, size_t bytes, size_t keep);

// The huge-page spans of [start, start + bytes): the aligned huge pages it
// overlaps, each cut to the range. Faulting the spans in on several threads
// lets them clear different pages side by side; no two threads share a huge
// page.
size_t hugePageSpans(const void* start, size_t bytes);

// Faults in every page of span `span` of [start, start + bytes) by writing a
// zero into it (every small page, for systems that give no huge ones). The
// bytes' contents are undefined afterwards as before.
void touchHugePageSpan(void* start, size_t bytes, size_t span);

}  // namespace platform
