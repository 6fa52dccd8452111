#include "whole_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "whole_file_system.h"

namespace programs {

namespace {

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

}  // namespace

ptrdiff_t readSome(int fd, uint8_t* to, size_t room) {
    for (;;) {
        const ssize_t got = read(fd, to, room);
        if (got >= 0 || errno != EINTR) return got;
    }
}

ptrdiff_t writeSome(int fd, const uint8_t* bytes, size_t size) {
    for (;;) {
        const ssize_t written = write(fd, bytes, size);
        if (written >= 0 || errno != EINTR) return written;
    }
}

// ppmc_alloc's small blocks come from malloc, which sets ENOMEM itself; its
// large ones from posix_memalign, which leaves errno as it was.
void noteOutOfMemory() {}

bool readWholeFile(int fd, WholeFile& file) {
    file = {};
    // A regular file is read in one piece into a block of its size. The
    // block lies on huge pages where the system grants them, which beats
    // mapping the file: the kernel's copy is cheap, while the codecs' reads
    // of a mapping would fault in every 4 KiB page.
    struct stat info;
    const size_t capacity = firstCapacity(fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0);
    if (!startBlock(file, capacity)) return false;
    const int errnoBefore = errno;
    if (capacity > SPLIT_READ_BYTES && twoProcessors()) {
        if (readHalves(fd, file.bytes, capacity - 1))
            file.size = capacity - 1;
        else if (lseek(fd, 0, SEEK_SET) != 0)
            return failReading(file);
        // A failed split read is retried whole; its error number means nothing.
        errno = errnoBefore;
    }
    return readToEnd(fd, file, capacity);
}

int openForReading(const char* path) { return open(path, O_RDONLY); }

int createForWriting(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666); }

bool pathExists(const char* path) { return access(path, F_OK) == 0; }

bool closeFile(int fd) { return close(fd) == 0; }

}  // namespace programs
