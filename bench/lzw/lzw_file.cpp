// lzw_file c|d input output: runs the LZW fallback codec on whole files, so
// its speed can be set beside other command-line compressors.
#include <cstdio>
#include <cstring>

#include "lzw.h"

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "c") != 0 && strcmp(argv[1], "d") != 0)) {
        fprintf(stderr, "usage: lzw_file c|d input output\n");
        return 2;
    }
    FILE* in = fopen(argv[2], "rb");
    FILE* out = fopen(argv[3], "wb");
    if (in == nullptr || out == nullptr) return 1;
    if (argv[1][0] == 'c') return lzw::lzwEncode(in, out) ? 0 : 1;
    return lzw::lzwDecode(in, out);
}
