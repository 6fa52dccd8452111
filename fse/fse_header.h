// The table description at the start of every block: the table log and the
// normalised counts of symbols 0..max_symbol in a compact variable-width code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_normalize.h"

// Writes the description; returns its length in bytes or an error result
// (dstSize_tooSmall when it does not fit in capacity bytes).
size_t fse_write_header(uint8_t* dst, size_t capacity, const FseNorm norm, unsigned max_symbol,
                        unsigned table_log);

struct FseHeader {
    FseNorm norm;  // counts of symbols 0..max_symbol, 0 above
    unsigned max_symbol;
    unsigned table_log;  // 5..15; the caller refuses what it cannot decode
    size_t length;       // bytes taken by the description
};

// Parses the description at the start of a block of size bytes, looking at
// the whole block exactly as the library's reader does (so that damaged
// blocks get the same verdicts). Returns 0 or an error result.
size_t fse_read_header(FseHeader* h, const uint8_t* block, size_t size);
