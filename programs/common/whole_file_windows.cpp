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

#include "whole_file.h"
#include "whole_file_system.h"

namespace programs {

namespace {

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

ptrdiff_t readSome(int fd, uint8_t* to, size_t room) {
    return _read(fd, to, room < MOST_PER_CALL ? unsigned(room) : MOST_PER_CALL);
}

ptrdiff_t writeSome(int fd, const uint8_t* bytes, size_t size) {
    const int written = _write(fd, bytes, size < MOST_PER_CALL ? unsigned(size) : MOST_PER_CALL);
    if (written == 0) errno = ENOSPC;
    return written;
}

// Every block that cannot be had is ENOMEM here, whether or not the
// runtime's allocator behind ppmc_alloc said so.
void noteOutOfMemory() { errno = ENOMEM; }

bool readWholeFile(int fd, WholeFile& file) {
    file = {};
    // A regular file is read in one piece into a block of its size.
    struct _stat64 info;
    const size_t capacity =
        firstCapacity(_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFREG) ? info.st_size : 0);
    return startBlock(file, capacity) && readToEnd(fd, file, capacity);
}

}  // namespace programs
