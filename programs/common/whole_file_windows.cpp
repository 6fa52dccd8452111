// The Windows side of the programs' files: the C runtime's descriptors,
// opened by UTF-16 path in binary mode, which set errno on failure as the
// POSIX calls do.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ppmcodecs/ppmcodecs.h"
#include "whole_file.h"

namespace programs {

namespace {

constexpr size_t FIRST_CAPACITY = size_t(1) << 16;

// The most bytes one read or write of the C runtime moves.
constexpr unsigned MOST_PER_CALL = 1u << 30;

// A UTF-16 copy of a UTF-8 path, released with free; nullptr (errno set)
// when the path is not UTF-8 or memory runs out.
wchar_t* widePath(const char* path) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (units <= 0) {
        errno = ENOENT;
        return nullptr;
    }
    wchar_t* wide = static_cast<wchar_t*>(malloc(size_t(units) * sizeof(wchar_t)));
    if (wide == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, units);
    return wide;
}

int openWide(const char* path, int flags, int mode) {
    wchar_t* wide = widePath(path);
    if (wide == nullptr) return -1;
    const int fd = _wopen(wide, flags | _O_BINARY | _O_NOINHERIT, mode);
    const int savedErrno = errno;
    free(wide);
    errno = savedErrno;
    return fd;
}

// Doubles the block, keeping its bytes.
bool grow(WholeFile& file, size_t& capacity) {
    uint8_t* grown = capacity <= SIZE_MAX / 2 ? static_cast<uint8_t*>(ppmc_alloc(2 * capacity)) : nullptr;
    if (grown == nullptr) {
        errno = ENOMEM;
        return false;
    }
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

int openForReading(const char* path) { return openWide(path, _O_RDONLY, 0); }

int createForWriting(const char* path) {
    return openWide(path, _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
}

bool pathExists(const char* path) {
    wchar_t* wide = widePath(path);
    if (wide == nullptr) return false;
    const bool exists = GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
    free(wide);
    return exists;
}

bool closeFile(int fd) { return _close(fd) == 0; }

bool readWholeFile(int fd, WholeFile& file) {
    file = {};
    // A regular file is read in one piece into a block of its size, one byte
    // more to see it end.
    struct _stat64 info;
    size_t capacity = FIRST_CAPACITY;
    if (_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFREG) && info.st_size > 0 &&
        uint64_t(info.st_size) < SIZE_MAX)
        capacity = size_t(info.st_size) + 1;
    file.bytes = static_cast<uint8_t*>(ppmc_alloc(capacity));
    if (file.bytes == nullptr) {
        errno = ENOMEM;
        return false;
    }
    for (;;) {
        if (file.size == capacity && !grow(file, capacity)) return fail(file);
        const size_t room = capacity - file.size;
        const int got =
            _read(fd, file.bytes + file.size, room < MOST_PER_CALL ? unsigned(room) : MOST_PER_CALL);
        if (got < 0) return fail(file);
        if (got == 0) return true;
        file.size += size_t(got);
    }
}

bool readWholeFile(const char* path, WholeFile& file) {
    file = {};
    const int fd = openForReading(path);
    if (fd < 0) return false;
    const bool ok = readWholeFile(fd, file);
    const int savedErrno = errno;
    _close(fd);
    errno = savedErrno;
    return ok;
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const size_t left = size - done;
        const int written = _write(fd, bytes + done, left < MOST_PER_CALL ? unsigned(left) : MOST_PER_CALL);
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(written);
    }
    return true;
}

}  // namespace programs
