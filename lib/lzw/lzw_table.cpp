/*
 * Allocates the encoder's tables and empties its dictionary: a clear only advances the generation,
 * so entries from older generations read as empty.
 */
#include "lzw_table.h"

#include <cstring>

#include "huge_pages.h"

namespace lzw {

void* allocateTables(size_t bytes) { return platform::allocateLarge(bytes); }

void startLzwDictionary(LzwDictionary& dictionary) {
    // Generation 0 is empty.
    memset(dictionary.direct, 0, sizeof dictionary.direct);
    memset(dictionary.slots, 0, sizeof dictionary.slots);
    dictionary.generation = 1;
    dictionary.nextCode = LZW_FIRST;
}

void clearLzwDictionary(LzwDictionary& dictionary) {
    // Past generation 255, the largest value an entry's top byte holds, both tables are zeroed and
    // the count restarts at 1.
    if (dictionary.generation + 1 == LZW_GENERATIONS) {
        startLzwDictionary(dictionary);
        return;
    }
    dictionary.generation++;
    dictionary.nextCode = LZW_FIRST;
}

}  // namespace lzw
