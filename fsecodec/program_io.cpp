#include "program_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "big_buffer.h"

namespace fsecodec {

namespace {

constexpr size_t FIRST_READ_BYTES = size_t(1) << 16;

}  // namespace

void report_and_exit(const char* message) {
    if (errno != 0)
        perror(message);
    else
        fprintf(stderr, "%s\n", message);
    exit(1);
}

InputFile readInput(int fd) {
    InputFile input{};
    // A regular file is read in one piece into a block of its size (one byte
    // more, to see it end), taken from huge pages where the system allows.
    // On this kind of machine that beats mapping the file: the kernel's copy
    // is cheap, while the codec's reads of a mapping would walk the page
    // tables for every 4 KB. Anything else grows as it comes.
    struct stat info;
    size_t capacity = FIRST_READ_BYTES;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        capacity = size_t(info.st_size) + 1;
    input.bytes = static_cast<uint8_t*>(bigBufferAlloc(capacity));
    if (input.bytes == nullptr) report_and_exit("cant read input");
    for (;;) {
        if (input.size == capacity) {
            capacity *= 2;
            uint8_t* grown = static_cast<uint8_t*>(realloc(input.bytes, capacity));
            if (grown == nullptr) report_and_exit("cant read input");
            input.bytes = grown;
        }
        ssize_t got = read(fd, input.bytes + input.size, capacity - input.size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) report_and_exit("cant read input");
        if (got == 0) break;
        input.size += size_t(got);
    }
    return input;
}

void writeOutput(int fd, const uint8_t* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t written = write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) report_and_exit("cant write output");
        done += size_t(written);
    }
}

}  // namespace fsecodec
