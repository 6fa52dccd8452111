#include "chunks.h"

#include <cstring>

#include "fse.h"

namespace fsecodec {

namespace {

void putChunkHeader(uint8_t* at, size_t kind, size_t length) {
    at[0] = uint8_t(kind);
    at[1] = uint8_t(kind >> 8);
    at[2] = uint8_t(length);
    at[3] = uint8_t(length >> 8);
}

}  // namespace

ppmc_status fseStatus(size_t code) {
    // The FSE statuses stand in the order of the coder's error numbers, which
    // start at 1 for the generic error; an error result is 0 minus its number.
    return ppmc_status(PPMC_FSE_GENERIC - 1 + int(size_t(0) - code));
}

ppmc_status write_chunks(OutputBuffer* out, const uint8_t* bytes, size_t count) {
    for (size_t done = 0; done < count;) {
        size_t piece = count - done < MAX_CHUNK_BYTES ? count - done : MAX_CHUNK_BYTES;
        const uint8_t* source = bytes + done;
        // The block is coded straight into its place behind the chunk header;
        // raw and run chunks then overwrite it.
        if (!reserveOutput(out, CHUNK_HEADER_BYTES + CODE_BUFFER_BYTES)) return PPMC_OUT_OF_MEMORY;
        uint8_t* header = out->bytes + out->size;
        uint8_t* payload = header + CHUNK_HEADER_BYTES;
        size_t coded = FSE_compress(payload, CODE_BUFFER_BYTES, source, piece);
        if (FSE_isError(coded)) return fseStatus(coded);
        size_t payloadBytes = coded;
        if (coded == 0) {
            putChunkHeader(header, CHUNK_RAW, piece);
            memcpy(payload, source, piece);
            payloadBytes = piece;
        } else if (coded == 1) {
            putChunkHeader(header, CHUNK_RUN, piece);
            payload[0] = source[0];
        } else {
            putChunkHeader(header, coded, piece);
        }
        out->size += CHUNK_HEADER_BYTES + payloadBytes;
        done += piece;
    }
    return PPMC_OK;
}

ppmc_status read_chunks(ByteReader* in, uint8_t* bytes, size_t count) {
    for (size_t done = 0; done < count;) {
        const uint8_t* header = takeBytes(in, CHUNK_HEADER_BYTES);
        if (header == nullptr) return PPMC_TRUNCATED_INPUT;
        size_t kind = header[0] | size_t(header[1]) << 8;
        size_t length = header[2] | size_t(header[3]) << 8;
        if (length == 0 || length > count - done) return PPMC_DAMAGED_INPUT;
        uint8_t* target = bytes + done;
        if (kind == CHUNK_RAW) {
            const uint8_t* raw = takeBytes(in, length);
            if (raw == nullptr) return PPMC_TRUNCATED_INPUT;
            memcpy(target, raw, length);
        } else if (kind == CHUNK_RUN) {
            const uint8_t* value = takeBytes(in, 1);
            if (value == nullptr) return PPMC_TRUNCATED_INPUT;
            memset(target, *value, length);
        } else {
            const uint8_t* block = takeBytes(in, kind);
            if (block == nullptr) return PPMC_TRUNCATED_INPUT;
            // The capacity is the chunk's own length: a damaged block can
            // neither write past it nor leave part of it unfilled unnoticed.
            size_t produced = FSE_decompress(target, length, block, kind);
            if (FSE_isError(produced)) return fseStatus(produced);
            if (produced != length) return PPMC_DAMAGED_INPUT;
        }
        done += length;
    }
    return PPMC_OK;
}

}  // namespace fsecodec
