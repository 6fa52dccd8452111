// A byte plane as a stream of chunks, each standing for at most
// MAX_CHUNK_BYTES plane bytes: a 16-bit kind (0 raw, 1 run, else the size of
// an FSE block), a 16-bit length, then the raw bytes, the run's one byte or
// the block. Fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffers.h"
#include "error_code.h"
#include "parallel.h"

namespace fsecodec {

using ppmc::Code;
using ppmc::isError;

constexpr size_t MAX_CHUNK_BYTES = 60000;
// The room the FSE coder is given for one block.
constexpr size_t CODE_BUFFER_BYTES = 120000;

constexpr uint16_t CHUNK_RAW = 0;
constexpr uint16_t CHUNK_RUN = 1;
constexpr size_t CHUNK_HEADER_BYTES = 4;
constexpr size_t CHUNK_LENGTH_LIMIT = 65535;  // largest length a chunk header holds

// Chunks needed for a plane of count bytes.
inline size_t chunkCount(size_t count) { return (count + MAX_CHUNK_BYTES - 1) / MAX_CHUNK_BYTES; }

// Fails only when memory runs out (Code::OUT_OF_MEMORY) or the FSE coder
// reports an error (its FSE_ code).
Code write_chunks(OutputBuffer* out, const uint8_t* bytes, size_t count);
// Fills exactly count bytes. A stream that ends early gives
// Code::TRUNCATED_INPUT; one that does not describe the bytes exactly gives
// Code::DAMAGED_INPUT or, for damage inside an FSE block, the FSE coder's
// code.
Code read_chunks(ByteReader* in, uint8_t* bytes, size_t count);
// Fewest stream bytes that can describe count plane bytes: every chunk
// stands for at most 65535 of them (its length field) and takes its header
// and at least one byte.
constexpr size_t fewestChunkBytes(size_t count) {
    return (count + CHUNK_LENGTH_LIMIT - 1) / CHUNK_LENGTH_LIMIT * (CHUNK_HEADER_BYTES + 1);
}
// Reads the chunks of count plane bytes as read_chunks does, with the same
// codes in the same order, but keeps nothing: for a stream too short for
// its planes, whose first fault is reported without memory for the planes.
Code check_chunks(ByteReader* in, size_t count);

// Walks the chunk headers of count plane bytes, each payload skipped unread:
// read_chunks' statuses for every fault but damage inside an FSE block (the
// structure alone, without decoding).
Code skip_chunks(ByteReader* in, size_t count);

// A plane's bytes, as written into or read from its chunk stream.
struct PlaneBytes {
    uint8_t* bytes;
    size_t count;
};

// The working memory writeChunkStreams takes on several threads: a record
// per chunk and a coding buffer per thread. Given one, it keeps the memory
// there for the next call instead of releasing it. Zeroed, it holds nothing.
struct ChunkScratch {
    void* jobs;
    size_t jobBytes;
    void* codeBuffers;
    size_t codeBufferBytes;
};
void freeChunkScratch(ChunkScratch* scratch);

// The chunk streams of several planes one after another, exactly as
// write_chunks and read_chunks give and take them plane by plane, with the
// chunks coded on the workers. Every chunk is an independent
// block: a thread codes it on its own, and the blocks are put in stream
// order afterwards. On failure the code is the one the calls plane by
// plane would give: that of the first fault in stream order.
Code writeChunkStreams(OutputBuffer* out, const PlaneBytes* planes, int planeCount, Workers workers,
                       ChunkScratch* scratch = nullptr);
Code readChunkStreams(ByteReader* in, const PlaneBytes* planes, int planeCount, Workers workers);

}  // namespace fsecodec
