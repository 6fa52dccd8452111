#include "output_buffer.h"

#include <cstdlib>

#include "huge_pages.h"

namespace platform {

bool reserveOutput(OutputBuffer* out, size_t more, size_t limit) {
    if (more <= out->capacity - out->size) return true;
    if (out->size > limit || more > limit - out->size) return false;
    const size_t needed = out->size + more;
    size_t capacity = out->capacity <= SIZE_MAX / 2 ? 2 * out->capacity : SIZE_MAX;
    if (capacity < needed) capacity = needed;
    if (capacity < SMALLEST_OUTPUT_BYTES) capacity = SMALLEST_OUTPUT_BYTES;
    if (capacity > limit) capacity = limit;
    void* grown;
    if (out->bytes == nullptr || out->borrowed) {
        // A first block of its own: a large one spans whole huge pages, all
        // of which the buffer may fill before it grows again.
        if (capacity >= SMALLEST_HUGE_BLOCK_BYTES) {
            const size_t whole = wholeHugePages(capacity);
            if (whole != 0 && whole <= limit) capacity = whole;
        }
        grown = allocateLarge(capacity);
        if (grown != nullptr && out->size != 0) memcpy(grown, out->bytes, out->size);
    } else {
        // Growing keeps the pages realloc gives, and asks for huge ones.
        grown = realloc(out->bytes, capacity);
        if (grown != nullptr && capacity >= SMALLEST_HUGE_BLOCK_BYTES) adviseHugePages(grown, capacity);
    }
    if (grown == nullptr) return false;
    out->bytes = static_cast<uint8_t*>(grown);
    out->capacity = capacity;
    out->borrowed = false;
    return true;
}

uint8_t* takeOutput(OutputBuffer* out, size_t* size) {
    // The block is handed over as it is. Room past the end costs nothing
    // while it is untouched, and trimming it would cost more: shrinking a
    // mapping splits its huge pages, and every later read of the bytes pays
    // for the small ones.
    if (out->bytes == nullptr && !reserveOutput(out, 1)) {
        *size = 0;
        return nullptr;
    }
    uint8_t* bytes = out->bytes;
    *size = out->size;
    *out = OutputBuffer{};
    return bytes;
}

void releaseOutput(OutputBuffer* out) {
    if (!out->borrowed) free(out->bytes);
    *out = OutputBuffer{};
}

}  // namespace platform
