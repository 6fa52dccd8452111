// A byte plane as a stream of chunks, each standing for at most
// MAX_CHUNK_BYTES plane bytes: a 16-bit kind (0 raw, 1 run, else the size of
// an FSE block), a 16-bit length, then the raw bytes, the run's one byte or
// the block. Fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fsecodec {

constexpr size_t MAX_CHUNK_BYTES = 60000;
constexpr size_t CODE_BUFFER_BYTES = 120000;

constexpr uint16_t CHUNK_RAW = 0;
constexpr uint16_t CHUNK_RUN = 1;
constexpr size_t CHUNK_HEADER_BYTES = 4;

constexpr const char* DAMAGED_INPUT = "input is damaged";

void write_chunks(FILE* out, const uint8_t* bytes, size_t count);
// Fills exactly count bytes; a stream that does not describe them exactly
// ends the run with a message and status 1.
void read_chunks(FILE* in, uint8_t* bytes, size_t count);

}  // namespace fsecodec
