// Choice of the table log and normalisation of the counts to a table of
// 2^tl cells, with FSE 0.9.0's rounding (primary method) and its fallback
// for distributions with many rare symbols (secondary method).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_error.h"
#include "fse_limits.h"

namespace fse {

// norm[s]: 0 absent, -1 one cell in the low-probability area, k >= 1 k cells.
using Norm = int16_t[SYMBOLS];

// n >= 3, maxSymbol >= 1.
unsigned chooseTableLog(size_t n, unsigned maxSymbol);

// Fills norm[0..maxSymbol]. n = sum of counts, no count equal to n.
Code normalize(Norm norm, unsigned tableLog, const uint32_t* count, size_t n, unsigned maxSymbol);

}  // namespace fse
