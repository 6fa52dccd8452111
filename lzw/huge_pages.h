// Huge pages for the coder's large blocks: its tables, and its output
// buffer once that is large.
#pragma once

#include <cstddef>

namespace lzw {

constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;

// Asks for huge pages behind the whole huge pages of [start, start + bytes).
// Only a hint: a system without them refuses it, leaves small pages and no
// error behind.
void adviseHugePages(void* start, size_t bytes);

}  // namespace lzw
