#include "whole_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdlib>

namespace cm {

namespace {

constexpr size_t FIRST_CAPACITY = 65536;

// Reads in to its end into data, from malloc (null when nothing could be
// allocated); false on a read error or when memory runs out.
bool readToEnd(FILE* in, uint8_t*& data, size_t& size) {
    data = nullptr;
    size = 0;
    // A regular file's size is known, so it is read into one allocation; one
    // more byte of room lets the read see the end without growing.
    struct stat info;
    size_t capacity = FIRST_CAPACITY;
    if (fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) < SIZE_MAX)
        capacity = size_t(info.st_size) + 1;
    data = static_cast<uint8_t*>(malloc(capacity));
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
    if (!ok) {
        free(data);
        data = nullptr;
        size = 0;
    }
    return ok;
}

}  // namespace

bool readWholeFile(const char* path, uint8_t*& data, size_t& size) {
    data = nullptr;
    size = 0;
    FILE* in = fopen(path, "rb");
    if (in == nullptr) return false;
    const bool ok = readToEnd(in, data, size);
    fclose(in);
    return ok;
}

bool openWholeFile(const char* path, WholeFile& file) {
    static const uint8_t NO_BYTES[1] = {0};
    file = {NO_BYTES, 0, nullptr, nullptr};
    FILE* in = fopen(path, "rb");
    if (in == nullptr) return false;
    // An empty regular file may still have bytes to read (the kernel's own
    // files report no size), so only a non-empty one is mapped.
    struct stat info;
    if (fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        uint64_t(info.st_size) <= SIZE_MAX) {
        const size_t size = size_t(info.st_size);
        // Populated at once: the codec reads every page, and one request for
        // all of them costs less than a fault for each.
        void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(in), 0);
        if (mapping != MAP_FAILED) {
            fclose(in);
            file = {static_cast<const uint8_t*>(mapping), size, mapping, nullptr};
            return true;
        }
    }
    uint8_t* copy = nullptr;
    size_t size = 0;
    const bool ok = readToEnd(in, copy, size);
    fclose(in);
    if (ok) file = {copy, size, nullptr, copy};
    return ok;
}

void closeWholeFile(WholeFile& file) {
    if (file.mapping != nullptr) munmap(file.mapping, file.size);
    free(file.copy);
    file = {nullptr, 0, nullptr, nullptr};
}

bool writeBytes(FILE* out, const uint8_t* bytes, size_t count) {
    return count == 0 || fwrite(bytes, 1, count, out) == count;
}

}  // namespace cm
