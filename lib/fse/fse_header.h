// The table description at the start of every block: the table log and the
// normalised counts of symbols 0..maxSymbol in a compact variable-width code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fse_error.h"
#include "fse_normalize.h"

namespace fse {

// Writes the description and sets length to its bytes
// (Code::FSE_DST_SIZE_TOO_SMALL when it does not fit in capacity bytes).
Code writeHeader(uint8_t* dst, size_t capacity, const Norm norm, unsigned maxSymbol, unsigned tableLog,
                 size_t* length);

struct Header {
    Norm norm;  // counts of symbols 0..maxSymbol, 0 above
    unsigned maxSymbol;
    unsigned tableLog;  // 5..15; the caller refuses what it cannot decode
    size_t length;      // bytes taken by the description
};

// Parses the description at the start of a block of size bytes, looking at
// the whole block exactly as FSE 0.9.0's reader does (so that damaged blocks
// get the same verdicts).
Code readHeader(Header* h, const uint8_t* block, size_t size);

}  // namespace fse
