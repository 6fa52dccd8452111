// The in-memory image: width x 3 x height bytes, pixel (x, y) at byte
// (y * width + x) * 3. In the file a pixel is red, green, blue; in memory
// channel 0 is red, 1 blue and 2 green, so the G plane is coded first.
#pragma once

#include <cstdint>

namespace cm {

// width * 3 * height in bytes; false when it does not fit in 64 bits.
bool imageBytes(uint64_t width, uint64_t height, uint64_t& bytes);

// Exchanges bytes 1 and 2 of every pixel; its own inverse.
void swapChannels(uint8_t* image, uint64_t bytes);

}  // namespace cm
