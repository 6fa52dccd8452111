#include "byte_buffers.h"

#include <cstdlib>

#include "huge_pages.h"

namespace fsecodec {

namespace {
// Enough for a small container or a pass-through header without a second
// allocation.
constexpr size_t SMALLEST_CAPACITY = 4096;
}  // namespace

bool reserveOutput(OutputBuffer* out, size_t more) {
    if (more <= out->capacity - out->size) return true;
    if (more > SIZE_MAX - out->size) return false;
    size_t needed = out->size + more;
    // Growing by half again keeps the copies of a growing container linear.
    size_t capacity = out->capacity + out->capacity / 2;
    if (capacity < needed) capacity = needed;
    if (capacity < SMALLEST_CAPACITY) capacity = SMALLEST_CAPACITY;
    // A large first block comes from the huge-page allocator: a container or
    // an image is written once from start to end, and small pages would cost
    // a fault every 4 KB. Growing keeps what realloc gives.
    void* grown;
    if (out->borrowed) {
        grown = platform::allocateLarge(capacity);
        if (grown != nullptr && out->size != 0) memcpy(grown, out->bytes, out->size);
    } else {
        grown = out->bytes == nullptr ? platform::allocateLarge(capacity) : realloc(out->bytes, capacity);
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

}  // namespace fsecodec
