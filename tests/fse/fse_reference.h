// Plain, bit-at-a-time versions of the bitstream coder, written straight from
// the block format to check the table-driven fast paths against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_normalize.h"
#include "fse_test_support.h"

// Bitstream bytes for src (n >= 3) with the given normalisation.
Bytes reference_stream(const uint8_t* src, size_t n, const FseNorm norm, unsigned max_symbol,
                       unsigned table_log);

// Same contract as FSE_decompress.
size_t reference_decompress(uint8_t* dst, size_t capacity, const uint8_t* block, size_t size);
