// Plain, bit-at-a-time versions of the bitstream coder, written straight from
// the block format to check the table-driven fast paths against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_normalize.h"
#include "fse_test_support.h"

// Bitstream bytes for src (n >= 3) with the given normalisation.
Bytes referenceStream(const uint8_t* src, size_t n, const fse::Norm norm, unsigned maxSymbol,
                      unsigned tableLog);

// Same contract as FSE_decompress.
size_t referenceDecompress(uint8_t* dst, size_t capacity, const uint8_t* block, size_t size);
