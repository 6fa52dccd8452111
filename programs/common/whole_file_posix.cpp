#include "whole_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "ppmcodecs/ppmcodecs.h"

namespace programs {

namespace {

constexpr size_t FIRST_CAPACITY = size_t(1) << 16;

// Files at least this large are read in two halves at once when the program
// may use two processors: the kernel's copy, and the clearing of the fresh
// pages it copies into, then run on both.
constexpr size_t SPLIT_READ_BYTES = size_t(1) << 22;

// The halves meet on a 2 MiB boundary, so that no huge page of the block is
// first touched by both readers.
constexpr size_t SPLIT_ALIGN_BYTES = size_t(1) << 21;

bool twoProcessors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

// Reads exactly bytes bytes at offset; false on an error or an early end.
bool readAt(int fd, uint8_t* to, size_t bytes, off_t offset) {
    while (bytes != 0) {
        const ssize_t got = pread(fd, to, bytes, offset);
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
    const size_t half = size / 2 / SPLIT_ALIGN_BYTES * SPLIT_ALIGN_BYTES;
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

// Doubles the block, keeping its bytes.
bool grow(WholeFile& file, size_t& capacity) {
    uint8_t* grown = capacity <= SIZE_MAX / 2 ? static_cast<uint8_t*>(ppmc_alloc(2 * capacity)) : nullptr;
    if (grown == nullptr) return false;
    memcpy(grown, file.bytes, file.size);
    ppmc_free(file.bytes);
    file.bytes = grown;
    capacity *= 2;
    return true;
}

bool fail(WholeFile& file) {
    const int savedErrno = errno;
    ppmc_free(file.bytes);
    file = {};
    errno = savedErrno;
    return false;
}

}  // namespace

bool readWholeFile(int fd, WholeFile& file) {
    file = {};
    // A regular file is read in one piece into a block of its size, one
    // byte more to see it end. The block lies on huge pages where the system
    // grants them, which beats mapping the file: the kernel's copy is cheap,
    // while the codecs' reads of a mapping would fault in every 4 KiB page.
    struct stat info;
    size_t capacity = FIRST_CAPACITY;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        uint64_t(info.st_size) < SIZE_MAX)
        capacity = size_t(info.st_size) + 1;
    file.bytes = static_cast<uint8_t*>(ppmc_alloc(capacity));
    if (file.bytes == nullptr) return false;
    const int errnoBefore = errno;
    if (capacity > SPLIT_READ_BYTES && twoProcessors()) {
        if (readHalves(fd, file.bytes, capacity - 1))
            file.size = capacity - 1;
        else if (lseek(fd, 0, SEEK_SET) != 0)
            return fail(file);
        // A failed split read is retried whole; its error number means nothing.
        errno = errnoBefore;
    }
    for (;;) {
        if (file.size == capacity && !grow(file, capacity)) return fail(file);
        const ssize_t got = read(fd, file.bytes + file.size, capacity - file.size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(file);
        if (got == 0) return true;
        file.size += size_t(got);
    }
}

int openForReading(const char* path) { return open(path, O_RDONLY); }

int createForWriting(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666); }

bool pathExists(const char* path) { return access(path, F_OK) == 0; }

bool closeFile(int fd) { return close(fd) == 0; }

bool readWholeFile(const char* path, WholeFile& file) {
    file = {};
    const int fd = openForReading(path);
    if (fd < 0) return false;
    const bool ok = readWholeFile(fd, file);
    const int savedErrno = errno;
    close(fd);
    errno = savedErrno;
    return ok;
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

}  // namespace programs
