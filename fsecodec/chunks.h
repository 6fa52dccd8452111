// A byte plane as a stream of chunks, each standing for at most
// MAX_CHUNK_BYTES plane bytes: a 16-bit kind (0 raw, 1 run, else the size of
// an FSE block), a 16-bit length, then the raw bytes, the run's one byte or
// the block. Fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffers.h"
#include "ppmcodecs/ppmcodecs.h"

namespace fsecodec {

constexpr size_t MAX_CHUNK_BYTES = 60000;
// The room the FSE coder is given for one block.
constexpr size_t CODE_BUFFER_BYTES = 120000;

constexpr uint16_t CHUNK_RAW = 0;
constexpr uint16_t CHUNK_RUN = 1;
constexpr size_t CHUNK_HEADER_BYTES = 4;

// Chunks needed for a plane of count bytes.
inline size_t chunkCount(size_t count) { return (count + MAX_CHUNK_BYTES - 1) / MAX_CHUNK_BYTES; }

// Fails only when memory runs out (PPMC_OUT_OF_MEMORY) or the FSE coder
// reports an error (its PPMC_FSE_ status).
ppmc_status write_chunks(OutputBuffer* out, const uint8_t* bytes, size_t count);
// Fills exactly count bytes. A stream that ends early gives
// PPMC_TRUNCATED_INPUT; one that does not describe the bytes exactly gives
// PPMC_DAMAGED_INPUT or, for damage inside an FSE block, the FSE coder's
// status.
ppmc_status read_chunks(ByteReader* in, uint8_t* bytes, size_t count);

// The status for an error code of the FSE calls.
ppmc_status fseStatus(size_t code);

}  // namespace fsecodec
