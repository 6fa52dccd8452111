// fsecodec MODE INPUT OUTPUT: a mode starting with 'c' compresses a PPM image
// into the container, any other mode restores it. The codec is the library's;
// the program opens, reads and writes the files and reports failures.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/arguments.h"
#include "common/whole_file.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

// The message on standard error, with the system's text when a system call
// failed (errno set), then exit status 1.
[[noreturn]] void report_and_exit(const char* message) {
    if (errno != 0)
        perror(message);
    else
        fprintf(stderr, "%s\n", message);
    exit(1);
}

// The library's text for every status but running out of memory, which the
// program words for what takes the memory: the planes of the image to be
// restored, when decompressing.
const char* failureMessage(ppmc_status status, bool compressing) {
    if (status == PPMC_OUT_OF_MEMORY)
        return compressing ? "cant allocate memory" : "image too large for memory";
    return ppmc_status_text(status);
}

}  // namespace

int main(int argc, char** argv) {
    const programs::Arguments args = programs::utf8Arguments(argc, argv);
    argc = args.count;
    argv = args.values;
    if (argc < 4) {
        fputs("usage: fsecodec c|d INPUT OUTPUT\n", stderr);
        return 1;
    }
    const char* mode = argv[1];
    const char* inputPath = argv[2];
    const char* outputPath = argv[3];

    if (programs::pathExists(outputPath)) {
        puts("output exists");
        return 1;
    }
    // The failed existence test leaves an error number behind; later messages
    // must carry a system text only for calls that really failed.
    errno = 0;

    // Both files are opened before either is checked, so a missing input
    // leaves an empty output behind: the program's documented behaviour.
    int in = programs::openForReading(inputPath);
    int out = programs::createForWriting(outputPath);
    const bool astro = strstr(inputPath, "astro") != nullptr;
    if (in < 0 || out < 0) {
        puts("cant open files");
        return 1;
    }

    programs::WholeFile input;
    if (!programs::readWholeFile(in, input)) report_and_exit("cant read input");
    const bool compressing = mode[0] == 'c';
    uint8_t* output = nullptr;
    size_t outputSize = 0;
    // Thread count 0: every processor the program may run on, so `taskset`
    // decides how many it uses.
    ppmc_status status = compressing
                             ? ppmc_fse_encode_file(input.bytes, input.size, astro, 0, &output, &outputSize)
                             : ppmc_fse_decode_file(input.bytes, input.size, 0, 0, 0, &output, &outputSize);
    if (status != PPMC_OK) {
        // The library reports through its status alone; whatever error number
        // its calls left behind says nothing about the failure.
        errno = 0;
        report_and_exit(failureMessage(status, compressing));
    }
    if (!programs::writeAll(out, output, outputSize) || !programs::closeFile(out))
        report_and_exit("cant write output");
    // The input and the output stay allocated: the process ends here, and
    // the system takes its memory back in one piece faster than freeing would
    // hand it back block by block.
    return 0;
}
