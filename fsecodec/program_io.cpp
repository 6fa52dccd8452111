#include "program_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "big_buffer.h"
#include "parallel.h"

namespace fsecodec {

namespace {

constexpr size_t FIRST_READ_BYTES = size_t(1) << 16;

// Files at least this large are read in two halves at once when the program
// may use two processors: the kernel's copy, and the clearing of the pages
// it copies into, then run on both.
constexpr size_t SPLIT_READ_BYTES = size_t(1) << 22;

// Reads exactly bytes bytes at offset; false on an error or an early end.
bool readAt(int fd, uint8_t* to, size_t bytes, off_t offset) {
    while (bytes != 0) {
        ssize_t got = pread(fd, to, bytes, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        bytes -= size_t(got);
        offset += got;
    }
    return true;
}

// Reads the first size bytes of the file in two halves side by side and
// leaves the file position after them. False when the file did not deliver
// them all (it changed meanwhile): the caller then reads it from the start.
bool readHalves(int fd, uint8_t* to, size_t size) {
    const size_t half = size / 2 / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    bool secondOk = false;
    std::thread second;
    try {
        second = std::thread([&] { secondOk = readAt(fd, to + half, size - half, off_t(half)); });
    } catch (...) {
        return false;
    }
    const bool firstOk = readAt(fd, to, half, 0);
    second.join();
    return firstOk && secondOk && lseek(fd, off_t(size), SEEK_SET) == off_t(size);
}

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
    // tables for every 4 KB. A large one is read in two halves at once when
    // two processors are there. Anything else grows as it comes.
    struct stat info;
    size_t capacity = FIRST_READ_BYTES;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        capacity = size_t(info.st_size) + 1;
    input.bytes = static_cast<uint8_t*>(bigBufferAlloc(capacity));
    if (input.bytes == nullptr) report_and_exit("cant read input");
    if (capacity > SPLIT_READ_BYTES && threadBudget(0) > 1) {
        if (readHalves(fd, input.bytes, capacity - 1))
            input.size = capacity - 1;
        else if (lseek(fd, 0, SEEK_SET) != 0)
            report_and_exit("cant read input");
        errno = 0;
    }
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
