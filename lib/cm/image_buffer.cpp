/*
 * Sizes the interleaved image buffer, failing on 64-bit overflow, and swaps each pixel's last two
 * bytes.
 */
#include "image_buffer.h"

namespace cm {

bool imageBytes(uint64_t width, uint64_t height, uint64_t& bytes) {
    uint64_t rowBytes;
    return !__builtin_mul_overflow(width, uint64_t(3), &rowBytes) &&
           !__builtin_mul_overflow(rowBytes, height, &bytes);
}

void swapChannels(uint8_t* image, uint64_t bytes) {
    // A trailing partial pixel is left as is.
    for (uint64_t i = 0; i + 2 < bytes; i += 3) {
        const uint8_t blue = image[i + 2];
        image[i + 2] = image[i + 1];
        image[i + 1] = blue;
    }
}

}  // namespace cm
