// Choice of the table log and normalisation of the counts to a table of
// 2^tl cells, with the library's rounding (primary method) and its fallback
// for distributions with many rare symbols (secondary method).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_limits.h"

// norm[s]: 0 absent, -1 one cell in the low-probability area, k >= 1 k cells.
using FseNorm = int16_t[FSE_SYMBOLS];

// n >= 3, max_symbol >= 1.
unsigned fse_table_log(size_t n, unsigned max_symbol);

// Fills norm[0..max_symbol]. Returns 0, or an error result. n = sum of counts,
// no count equal to n.
size_t fse_normalize(FseNorm norm, unsigned table_log, const uint32_t* count, size_t n, unsigned max_symbol);
