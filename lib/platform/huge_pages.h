// Huge pages for large blocks: a block the codecs fill page by page costs a
// page fault, and the system's clearing of the page, for every 4 KiB page
// otherwise, which is more than the coding of the bytes on it.
#pragma once

#include <cstddef>

// WebAssembly's linear memory has no pages to advise: there the requests
// for huge pages are left out.
#if defined(__EMSCRIPTEN__)
#define PPMC_HUGE_PAGES 0
#else
#define PPMC_HUGE_PAGES 1
#endif

namespace platform {

constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;

// From this size on a block takes whole huge pages: one fault and the
// clearing of the unused rest cost less than a fault for every small page.
constexpr size_t SMALLEST_HUGE_BLOCK_BYTES = HUGE_PAGE_BYTES / 64;

// Asks for huge pages behind the whole huge pages of [start, start + bytes).
// Only a hint: a system without them refuses it and leaves small pages; no
// error and no changed errno result.
void adviseHugePages(void* start, size_t bytes);

// A block of at least bytes bytes (one for 0) that free releases, so that it
// can be handed to a caller of the library. A block of
// SMALLEST_HUGE_BLOCK_BYTES or more starts on a huge page and spans whole
// ones, with huge pages asked for. nullptr when the memory cannot be had.
void* allocateLarge(size_t bytes);

}  // namespace platform
