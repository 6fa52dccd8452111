/*
 * Allocates the encoder's dictionary on 2 MiB-aligned memory hinted for huge pages, and empties
 * it. Starting zeroes both tables. A clear only moves to the next generation, so entries tagged
 * with an older one stop matching. startLzwDictionary must run before the first code is taken.
 */
#include "lzw_table.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lzw {

void* allocateTables(size_t bytes) {
    constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;
    // Rounds up to whole huge pages; rounded < bytes catches the wrap when bytes is near SIZE_MAX.
    const size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    void* tables = nullptr;
    if (rounded < bytes || posix_memalign(&tables, HUGE_PAGE_BYTES, rounded) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    // Only a hint: a refusal leaves small pages and must leave no error behind.
    const int savedErrno = errno;
    madvise(tables, rounded, MADV_HUGEPAGE);
    errno = savedErrno;
#endif
    return tables;
}

void startLzwDictionary(LzwDictionary& dictionary) {
    // Generation 0 is empty.
    memset(dictionary.direct, 0, sizeof dictionary.direct);
    memset(dictionary.slots, 0, sizeof dictionary.slots);
    dictionary.generation = 1;
    dictionary.nextCode = LZW_FIRST;
}

void clearLzwDictionary(LzwDictionary& dictionary) {
    // Before the counter reaches LZW_GENERATIONS, the tables are zeroed and numbering restarts at
    // 1, so an old tag never matches a reused generation.
    if (dictionary.generation + 1 == LZW_GENERATIONS) {
        startLzwDictionary(dictionary);
        return;
    }
    dictionary.generation++;
    dictionary.nextCode = LZW_FIRST;
}

}  // namespace lzw
