// What every system does alike when reading and writing whole files; the
// system calls are each system's own (whole_file_system.h).
#include <cerrno>
#include <cstring>

#include "ppmcodecs/ppmcodecs.h"
#include "whole_file.h"
#include "whole_file_system.h"

namespace programs {

namespace {

constexpr size_t FIRST_CAPACITY = size_t(1) << 16;

// Doubles the block, keeping its bytes.
bool grow(WholeFile& file, size_t& capacity) {
    // A capacity above SIZE_MAX / 2 would overflow when doubled, so it counts as running out of
    // memory.
    uint8_t* grown = capacity <= SIZE_MAX / 2 ? static_cast<uint8_t*>(ppmc_alloc(2 * capacity)) : nullptr;
    if (grown == nullptr) {
        noteOutOfMemory();
        return false;
    }
    memcpy(grown, file.bytes, file.size);
    ppmc_free(file.bytes);
    file.bytes = grown;
    capacity *= 2;
    return true;
}

}  // namespace

// One byte more than a regular file's size, so the read that returns 0 at the end still has room
// and needs no grow: a 10-byte file gets 11. An empty, unknown or oversized size starts at 64 KiB.
size_t firstCapacity(int64_t regularFileBytes) {
    return regularFileBytes > 0 && uint64_t(regularFileBytes) < SIZE_MAX ? size_t(regularFileBytes) + 1
                                                                         : FIRST_CAPACITY;
}

bool startBlock(WholeFile& file, size_t capacity) {
    file.bytes = static_cast<uint8_t*>(ppmc_alloc(capacity));
    if (file.bytes != nullptr) return true;
    noteOutOfMemory();
    return false;
}

bool readToEnd(int fd, WholeFile& file, size_t capacity) {
    for (;;) {
        // The block grows only when full; on failure failReading frees it and keeps errno.
        if (file.size == capacity && !grow(file, capacity)) return failReading(file);
        const ptrdiff_t got = readSome(fd, file.bytes + file.size, capacity - file.size);
        if (got < 0) return failReading(file);
        if (got == 0) return true;
        file.size += size_t(got);
    }
}

bool failReading(WholeFile& file) {
    const int savedErrno = errno;
    ppmc_free(file.bytes);
    // Leaves bytes null and size 0, the empty file a failed read promises.
    file = {};
    errno = savedErrno;
    return false;
}

bool readWholeFile(const char* path, WholeFile& file) {
    file = {};
    const int fd = openForReading(path);
    if (fd < 0) return false;
    const bool ok = readWholeFile(fd, file);
    // closeFile may change errno; the saved value keeps the reason the read failed.
    const int savedErrno = errno;
    closeFile(fd);
    errno = savedErrno;
    return ok;
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ptrdiff_t written = writeSome(fd, bytes + done, size - done);
        // A write of 0 bytes counts as failure, since the loop would otherwise never end.
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

}  // namespace programs
