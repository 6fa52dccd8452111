#include "stream_io.h"

#include <cstdint>

#include "report.h"
#include "scratch.h"

void buffer_streams(FILE* in, FILE* out) {
    // Without them the streams keep their default buffers: slower, not wrong.
    setvbuf(in, scratch().in_stream, _IOFBF, STREAM_BUFFER_BYTES);
    setvbuf(out, scratch().out_stream, _IOFBF, STREAM_BUFFER_BYTES);
}

void write_bytes(FILE* out, const void* data, size_t count) {
    if (count != 0 && fwrite(data, 1, count, out) != count) report_and_exit(WRITE_FAILED);
}

void read_exact(FILE* in, void* data, size_t count) {
    if (count != 0 && fread(data, 1, count, in) != count) report_and_exit(TRUNCATED_INPUT);
}

void copy_rest(FILE* in, FILE* out) {
    uint8_t* block = scratch().transfer;
    for (;;) {
        size_t got = fread(block, 1, TRANSFER_BLOCK_BYTES, in);
        write_bytes(out, block, got);
        if (got < TRANSFER_BLOCK_BYTES) break;
    }
    if (ferror(in)) report_and_exit("cant read input");
}

void write_pass_through(FILE* in, FILE* out) {
    static const uint8_t empty_header[5] = {0, 0, 0, 0, 0};
    if (fseek(in, 0, SEEK_SET) != 0) report_and_exit("cant rewind input");
    clearerr(in);
    write_bytes(out, empty_header, sizeof empty_header);
    copy_rest(in, out);
}
