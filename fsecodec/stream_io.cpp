#include "stream_io.h"

#include <cstdint>

#include "report.h"

namespace {
constexpr size_t COPY_BLOCK_BYTES = 1 << 16;
}

void write_bytes(FILE* out, const void* data, size_t count)
{
    if (count != 0 && fwrite(data, 1, count, out) != count)
        report_and_exit(WRITE_FAILED);
}

void read_exact(FILE* in, void* data, size_t count)
{
    if (count != 0 && fread(data, 1, count, in) != count)
        report_and_exit(TRUNCATED_INPUT);
}

void copy_rest(FILE* in, FILE* out)
{
    static uint8_t block[COPY_BLOCK_BYTES];
    for (;;) {
        size_t got = fread(block, 1, sizeof block, in);
        write_bytes(out, block, got);
        if (got < sizeof block)
            break;
    }
    if (ferror(in))
        report_and_exit("cant read input");
}

void write_pass_through(FILE* in, FILE* out)
{
    static const uint8_t empty_header[5] = {0, 0, 0, 0, 0};
    if (fseek(in, 0, SEEK_SET) != 0)
        report_and_exit("cant rewind input");
    clearerr(in);
    write_bytes(out, empty_header, sizeof empty_header);
    copy_rest(in, out);
}
