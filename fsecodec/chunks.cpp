#include "chunks.h"

#include <cstring>

#include "fse.h"
#include "report.h"
#include "scratch.h"
#include "stream_io.h"

namespace fsecodec {

namespace {

void writeChunkHeader(FILE* out, size_t kind, size_t length) {
    uint8_t header[CHUNK_HEADER_BYTES] = {uint8_t(kind), uint8_t(kind >> 8), uint8_t(length),
                                          uint8_t(length >> 8)};
    writeBytes(out, header, sizeof header);
}

}  // namespace

void write_chunks(FILE* out, const uint8_t* bytes, size_t count) {
    uint8_t* code = scratch().code;
    for (size_t done = 0; done < count;) {
        size_t piece = count - done < MAX_CHUNK_BYTES ? count - done : MAX_CHUNK_BYTES;
        const uint8_t* source = bytes + done;
        size_t coded = FSE_compress(code, CODE_BUFFER_BYTES, source, piece);
        if (FSE_isError(coded)) report_and_exit(FSE_getErrorName(coded));
        if (coded == 0) {
            writeChunkHeader(out, CHUNK_RAW, piece);
            writeBytes(out, source, piece);
        } else if (coded == 1) {
            writeChunkHeader(out, CHUNK_RUN, piece);
            writeBytes(out, source, 1);
        } else {
            writeChunkHeader(out, coded, piece);
            writeBytes(out, code, coded);
        }
        done += piece;
    }
}

void read_chunks(FILE* in, uint8_t* bytes, size_t count) {
    uint8_t* code = scratch().code;
    for (size_t done = 0; done < count;) {
        uint8_t header[CHUNK_HEADER_BYTES];
        readExact(in, header, sizeof header);
        size_t kind = header[0] | size_t(header[1]) << 8;
        size_t length = header[2] | size_t(header[3]) << 8;
        if (length == 0 || length > count - done) report_and_exit(DAMAGED_INPUT);
        uint8_t* target = bytes + done;
        if (kind == CHUNK_RAW) {
            readExact(in, target, length);
        } else if (kind == CHUNK_RUN) {
            uint8_t value;
            readExact(in, &value, 1);
            memset(target, value, length);
        } else {
            readExact(in, code, kind);
            // The capacity is the chunk's own length: a damaged block can
            // neither write past it nor leave part of it unfilled unnoticed.
            size_t produced = FSE_decompress(target, length, code, kind);
            if (FSE_isError(produced)) report_and_exit(FSE_getErrorName(produced));
            if (produced != length) report_and_exit(DAMAGED_INPUT);
        }
        done += length;
    }
}

}  // namespace fsecodec
