/*
 * Gives the fuzz targets stdio over bytes in memory, a whole file read into one malloc'd block,
 * and a scratch path under TEMP or TMPDIR (else /tmp) that ends in the process id. The three are
 * independent, but scratchPath returns one static buffer that each call overwrites.
 */
#include "fuzz_support.h"

#include <cstring>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

FILE* openBytes(const uint8_t* data, size_t size) {
#ifdef _WIN32
    // No stream over memory here: the bytes go through a temporary file.
    FILE* f = tmpfile();
    if (f != nullptr && (fwrite(data, 1, size, f) != size || fseek(f, 0, SEEK_SET) != 0)) {
        fclose(f);
        return nullptr;
    }
    return f;
#else
    // fmemopen refuses a zero size, so an empty input reads as an immediate end of file from the
    // null device instead.
    if (size == 0) return fopen("/dev/null", "rb");
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
#endif
}

// Once the file opens, data holds a malloc'd block that the caller frees, also when a read error
// returns false.
bool readWholeFile(const char* path, uint8_t*& data, size_t& size) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    size = 0;
    size_t capacity = 4096;
    data = static_cast<uint8_t*>(malloc(capacity));
    for (;;) {
        if (size == capacity) {
            capacity *= 2;
            data = static_cast<uint8_t*>(realloc(data, capacity));
        }
        const size_t got = fread(data + size, 1, capacity - size, f);
        size += got;
        // A read of zero bytes ends the loop; ferror below tells end of file apart from a failure.
        if (got == 0) break;
    }
    const bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

const char* scratchPath(const char* name) {
    static char path[256];
#ifdef _WIN32
    const char* dir = getenv("TEMP");
#else
    const char* dir = getenv("TMPDIR");
#endif
    snprintf(path, sizeof path, "%s/%s.%ld", dir != nullptr ? dir : "/tmp", name, long(getpid()));
    return path;
}
