// Finite State Entropy coder writing and reading the block format of FSE
// 0.9.0: byte symbols, table log 11 by default, two interleaved states.
// These four calls stay global and C-callable; everything behind them lives
// in namespace fse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_error.h"

// Compresses src (1..60000 bytes are what callers use). Returns the block size,
// 0 when the data is not worth coding (the destination then holds nothing
// usable), 1 when every byte has the same value, or an error code.
size_t FSE_compress(void* dst, size_t dstCapacity, const void* src, size_t srcSize);

// Decodes one block of exactly cSrcSize bytes into at most dstCapacity bytes.
// Returns the number of bytes produced or an error code.
size_t FSE_decompress(void* dst, size_t dstCapacity, const void* cSrc, size_t cSrcSize);

unsigned FSE_isError(size_t code);
const char* FSE_getErrorName(size_t code);

namespace fse {

// The two directions as the library's own code calls them: the same blocks
// and verdicts, with a code for the outcome and the size (0, 1 or the block's
// size; the bytes produced) set only on Code::OK.
Code compressBlock(uint8_t* out, size_t capacity, const uint8_t* in, size_t size, size_t* written);
Code decompressBlock(uint8_t* out, size_t capacity, const uint8_t* block, size_t size, size_t* produced);

}  // namespace fse
