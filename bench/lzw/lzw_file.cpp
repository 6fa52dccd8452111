// lzw_file c|d input output: runs the LZW fallback codec on whole files, so
// its speed can be set beside other command-line compressors.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/whole_file.h"
#include "lzw.h"
#include "ppmcodecs/ppmcodecs.h"

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "c") != 0 && strcmp(argv[1], "d") != 0)) {
        fprintf(stderr, "usage: lzw_file c|d input output\n");
        return 2;
    }
    programs::WholeFile input;
    if (!programs::readWholeFile(argv[2], input)) return 1;
    const uint8_t* in = input.bytes;
    const size_t size = input.size;
    platform::OutputBuffer out{};
    const lzw::Code result =
        argv[1][0] == 'c' ? lzw::lzwEncode(in, size, out) : lzw::lzwDecode(in, size, UINT64_MAX, out);
    ppmc_free(input.bytes);
    FILE* file = fopen(argv[3], "wb");
    bool ok = file != nullptr && (out.size == 0 || fwrite(out.bytes, 1, out.size, file) == out.size);
    if (file != nullptr) ok = fclose(file) == 0 && ok;
    free(out.bytes);
    return ok && !lzw::isError(result) ? 0 : 1;
}
