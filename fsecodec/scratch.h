// The fixed-size working space of one run: stream buffers, the block that
// carries pixels or copied bytes between a file and the planes, and the
// buffer for one coded chunk. All of it lies in one block of memory, backed
// by a huge page where the system allows: a fresh small page costs a fault
// each, and the pieces on their own would touch dozens of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chunks.h"

namespace fsecodec {

constexpr size_t STREAM_BUFFER_BYTES = size_t(1) << 16;
constexpr size_t TRANSFER_BLOCK_BYTES = 3 * (size_t(1) << 16);

struct Scratch {
    char* inStream;     // STREAM_BUFFER_BYTES
    char* outStream;    // STREAM_BUFFER_BYTES
    uint8_t* transfer;  // TRANSFER_BLOCK_BYTES
    uint8_t* code;      // CODE_BUFFER_BYTES
};

// Taken on first use and kept until the process ends; never null (a run that
// cannot have it ends through report_and_exit).
const Scratch& scratch();

}  // namespace fsecodec
