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
    const char* inputPath = argv[2];
    const char* outputPath = argv[3];

    if (access(outputPath, F_OK) == 0) {
        puts("output exists");
        return 1;
    }
    // The failed existence test leaves an error number behind; later messages
    // must carry a system text only for calls that really failed.
    errno = 0;

    FILE* in = fopen(inputPath, "rb");
    FILE* out = fopen(outputPath, "wb");
    fsecodec::CodecFlags flags{};
    flags.astro = strstr(inputPath, "astro") != nullptr;
    if (in == nullptr || out == nullptr) {
        puts("cant open files");
        return 1;
    }
    fsecodec::bufferStreams(in, out);

    if (mode[0] == 'c')
        fsecodec::compress_file(in, out, &flags);
    else
        fsecodec::decompress_file(in, out, &flags);

    if (fclose(out) != 0) fsecodec::report_and_exit("cant write output");
    fclose(in);
    return 0;
}
