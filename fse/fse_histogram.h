// Byte histogram of an input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_limits.h"

struct FseHistogram {
    uint32_t count[FSE_SYMBOLS];
    unsigned max_symbol;  // largest byte value present (0 for an empty input)
    uint32_t max_count;   // largest count
};

void fse_histogram(FseHistogram* h, const uint8_t* src, size_t size);
