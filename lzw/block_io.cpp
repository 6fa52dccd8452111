/*
 * Copies byte runs into a writer's block, flushing each full block.
 */
#include "block_io.h"

#include <cstring>

namespace lzw {

void writeBytes(BlockWriter& writer, const uint8_t* bytes, uint32_t count) {
    while (count != 0) {
        uint32_t room = LZW_IO_BLOCK - writer.fill;
        // With fill 0 and count 70000: 65536 bytes, a flush, then 4464.
        uint32_t n = count < room ? count : room;
        memcpy(writer.buffer + writer.fill, bytes, n);
        writer.fill += n;
        bytes += n;
        count -= n;
        if (writer.fill == LZW_IO_BLOCK) flushWriter(writer);
    }
}

}  // namespace lzw
