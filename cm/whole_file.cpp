#include "whole_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace cm {

namespace {

constexpr size_t FIRST_CAPACITY = 65536;
constexpr size_t HUGE_PAGE_BYTES = size_t(1) << 21;

// Room for capacity bytes, which free releases. A large block takes whole
// huge pages where the system allows: on this kind of machine a fault for
// every 4 KiB page, and the first touch of each page after it, cost more
// than a fast codec's work on the bytes. (Mapping the file instead leaves
// its 4 KiB pages to be touched one by one.) The request for huge pages is
// only a hint; a refusal leaves small pages and no error.
uint8_t* allocateRoom(size_t capacity) {
    if (capacity < HUGE_PAGE_BYTES) return static_cast<uint8_t*>(malloc(capacity));
    const size_t rounded = (capacity + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    void* room = nullptr;
    if (rounded < capacity || posix_memalign(&room, HUGE_PAGE_BYTES, rounded) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    const int savedErrno = errno;
    madvise(room, rounded, MADV_HUGEPAGE);
    errno = savedErrno;
#endif
    return static_cast<uint8_t*>(room);
}

}  // namespace

bool readWholeFile(const char* path, uint8_t*& data, size_t& size) {
    data = nullptr;
    size = 0;
    FILE* in = fopen(path, "rb");
    if (in == nullptr) return false;
    // A regular file's size is known, so it is read into one allocation; one
    // more byte of room lets the read see the end without growing.
    struct stat info;
    size_t capacity = FIRST_CAPACITY;
    if (fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) < SIZE_MAX)
        capacity = size_t(info.st_size) + 1;
    data = allocateRoom(capacity);
    bool ok = data != nullptr;
    while (ok) {
        size += fread(data + size, 1, capacity - size, in);
        // A short read is the end of the input, or an error.
        if (size < capacity) {
            ok = ferror(in) == 0;
            break;
        }
        uint8_t* grown =
            capacity <= SIZE_MAX / 2 ? static_cast<uint8_t*>(realloc(data, 2 * capacity)) : nullptr;
        ok = grown != nullptr;
        if (ok) {
            data = grown;
            capacity *= 2;
        }
    }
    fclose(in);
    if (!ok) {
        free(data);
        data = nullptr;
        size = 0;
    }
    return ok;
}

bool writeBytes(FILE* out, const uint8_t* bytes, size_t count) {
    return count == 0 || fwrite(bytes, 1, count, out) == count;
}

}  // namespace cm
