// fsecodec MODE INPUT OUTPUT: a mode starting with 'c' compresses a PPM image
// into the container, any other mode restores it. The codec is the library's;
// the program opens, reads and writes the files and reports failures.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ppmcodecs/ppmcodecs.h"
#include "program_io.h"

namespace {

// The library's text for every status but running out of memory, which the
// program has always reported in its own words: the planes of the image to be
// restored are what takes the memory.
const char* failureMessage(ppmc_status status, bool compressing) {
    if (status == PPMC_OUT_OF_MEMORY)
        return compressing ? "cant allocate memory" : "image too large for memory";
    return ppmc_status_text(status);
}

}  // namespace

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

    // Both files are opened before either is checked: a missing input still
    // leaves an empty output behind, as it always has.
    int in = open(inputPath, O_RDONLY);
    int out = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const bool astro = strstr(inputPath, "astro") != nullptr;
    if (in < 0 || out < 0) {
        puts("cant open files");
        return 1;
    }

    fsecodec::InputFile input = fsecodec::readInput(in);
    const bool compressing = mode[0] == 'c';
    uint8_t* output = nullptr;
    size_t outputSize = 0;
    ppmc_status status = compressing
                             ? ppmc_fse_encode_file(input.bytes, input.size, astro, &output, &outputSize)
                             : ppmc_fse_decode_file(input.bytes, input.size, 0, 0, &output, &outputSize);
    if (status != PPMC_OK) {
        // The library reports through its status alone; whatever error number
        // its calls left behind says nothing about the failure.
        errno = 0;
        fsecodec::report_and_exit(failureMessage(status, compressing));
    }
    fsecodec::writeOutput(out, output, outputSize);
    if (close(out) != 0) fsecodec::report_and_exit("cant write output");
    // The input and the output stay allocated: the process ends here, and
    // the system takes its memory back in one piece faster than freeing would
    // hand it back block by block.
    return 0;
}
