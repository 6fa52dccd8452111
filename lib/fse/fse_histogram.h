// Byte histogram of an input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_limits.h"

namespace fse {

struct Histogram {
    uint32_t count[SYMBOLS];
    unsigned maxSymbol;  // largest byte value present (0 for an empty input)
    uint32_t maxCount;   // largest count
};

void histogram(Histogram* h, const uint8_t* src, size_t size);

}  // namespace fse
