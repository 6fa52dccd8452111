#include "fuzz_support.h"

#include <unistd.h>

#include <cstring>

FILE* openBytes(const uint8_t* data, size_t size) {
    if (size == 0) return fopen("/dev/null", "rb");
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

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
        if (got == 0) break;
    }
    const bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

const char* scratchPath(const char* name) {
    static char path[256];
    const char* dir = getenv("TMPDIR");
    snprintf(path, sizeof path, "%s/%s.%ld", dir != nullptr ? dir : "/tmp", name, long(getpid()));
    return path;
}
