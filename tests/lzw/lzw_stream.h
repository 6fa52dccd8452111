// Test-side view of the LZW stream format, written from the format alone:
// codes are read with the width their code number gets, so the encoder's
// width schedule is checked independently of its own bookkeeping.
#pragma once

#include <cstdint>
#include <vector>

#include "test_files.h"

// Width of code number t (1-based, counted from the start or the last clear).
uint32_t widthOfCodeNumber(uint32_t t);

struct ParsedStream {
    std::vector<uint32_t> codes;   // every code, clear and end codes included
    std::vector<uint32_t> widths;  // the width each was read with
    bool endsCleanly;              // last code is the end code, then only zero padding
};

ParsedStream parseLzwStream(const Bytes& stream);

// Packs codes with explicit widths, most significant bit first, zero padded.
Bytes packCodes(const std::vector<uint32_t>& codes, const std::vector<uint32_t>& widths);

// Runs the coders on whole buffers. decodeBytes returns 0 for a complete
// stream, 1 for a bad code, 2 when memory ran out and 3 past maxBytes; output
// holds what was restored either way.
Bytes encodeBytes(const Bytes& input);
int decodeBytes(const Bytes& stream, Bytes& output, uint64_t maxBytes = UINT64_MAX);
