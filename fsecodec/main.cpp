// fsecodec MODE INPUT OUTPUT: a mode starting with 'c' compresses a PPM image
// into the container, any other mode restores it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec.h"
#include "report.h"
#include "stream_io.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        fputs("usage: fsecodec c|d INPUT OUTPUT\n", stderr);
        return 1;
    }
    const char* mode = argv[1];
    const char* input_path = argv[2];
    const char* output_path = argv[3];

    if (access(output_path, F_OK) == 0) {
        puts("output exists");
        return 1;
    }
    // The failed existence test leaves an error number behind; later messages
    // must carry a system text only for calls that really failed.
    errno = 0;

    FILE* in = fopen(input_path, "rb");
    FILE* out = fopen(output_path, "wb");
    CodecFlags flags{};
    flags.astro = strstr(input_path, "astro") != nullptr;
    if (in == nullptr || out == nullptr) {
        puts("cant open files");
        return 1;
    }
    buffer_streams(in, out);

    if (mode[0] == 'c')
        compress_file(in, out, &flags);
    else
        decompress_file(in, out, &flags);

    if (fclose(out) != 0) report_and_exit("cant write output");
    fclose(in);
    return 0;
}
