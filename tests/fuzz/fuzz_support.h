// Helpers shared by the fuzz targets. The targets are built twice: with
// libFuzzer (clang, tests/fuzz/run.sh) and, under the normal build, with
// replay_main.cpp, which feeds them the files of regressions/, corpus/ and
// grown/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A failed property is a crash for libFuzzer and a failed test for CTest.
#define FUZZ_CHECK(cond)                                                             \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                                 \
        }                                                                            \
    } while (0)

// A read stream over the bytes (also for no bytes, which fmemopen refuses).
FILE* openBytes(const uint8_t* data, size_t size);

// Bytes of a file, or false when it cannot be read.
bool readWholeFile(const char* path, uint8_t*& data, size_t& size);

// A path for scratch output unique to this process.
const char* scratchPath(const char* name);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
