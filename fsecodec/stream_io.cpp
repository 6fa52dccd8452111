/*
 * Checked stdio helpers: a short write or read ends the run through report_and_exit. The stream
 * buffers and the transfer block come from the shared scratch() area, and writePassThrough rewinds
 * the input and copies it whole after the zero header.
 */
#include "stream_io.h"

#include <cstdint>

#include "report.h"
#include "scratch.h"

namespace fsecodec {

void bufferStreams(FILE* in, FILE* out) {
    // Without them the streams keep their default buffers: slower, not wrong.
    setvbuf(in, scratch().inStream, _IOFBF, STREAM_BUFFER_BYTES);
    setvbuf(out, scratch().outStream, _IOFBF, STREAM_BUFFER_BYTES);
}

void writeBytes(FILE* out, const void* data, size_t count) {
    if (count != 0 && fwrite(data, 1, count, out) != count) report_and_exit(WRITE_FAILED);
}

void readExact(FILE* in, void* data, size_t count) {
    if (count != 0 && fread(data, 1, count, in) != count) report_and_exit(TRUNCATED_INPUT);
}

void copyRest(FILE* in, FILE* out) {
    uint8_t* block = scratch().transfer;
    for (;;) {
        size_t got = fread(block, 1, TRANSFER_BLOCK_BYTES, in);
        writeBytes(out, block, got);
        // A short block means end of file or a read error; the ferror check below tells which.
        if (got < TRANSFER_BLOCK_BYTES) break;
    }
    if (ferror(in)) report_and_exit("cant read input");
}

void writePassThrough(FILE* in, FILE* out) {
    static const uint8_t emptyHeader[5] = {0, 0, 0, 0, 0};
    if (fseek(in, 0, SEEK_SET) != 0) report_and_exit("cant rewind input");
    // Clears any error flag left by earlier reads, so copyRest's ferror check sees only its own
    // reads.
    clearerr(in);
    writeBytes(out, emptyHeader, sizeof emptyHeader);
    copyRest(in, out);
}

}  // namespace fsecodec
