// Runs one of the real programs on files, optionally with resource limits,
// and reports how it ended and what it printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;  // what it wrote to stdout
    std::string err;  // what it wrote to stderr
    std::string printed() const { return out + err; }
};

// Whether runProgram can hold a program to the limits below, and
// capAddressSpace works: POSIX resource limits. Windows has no file-size
// limit, and no memory limit that Wine enforces, so tests that need them
// skip there.
#ifdef _WIN32
constexpr bool RUN_LIMITS = false;
#else
constexpr bool RUN_LIMITS = true;
#endif

// memoryLimit 0: no limit. Otherwise allocations beyond about that many bytes
// fail: an address-space limit, or under AddressSanitizer (which reserves its
// shadow memory up front) its allocator's own size limit.
// fileSizeLimit 0: no limit. Otherwise writes past that many bytes of a file
// fail with EFBIG (the signal they would raise is ignored).
// Standard input is empty; a program still running after ten minutes is
// killed.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     uint64_t memoryLimit = 0, uint64_t fileSizeLimit = 0);

// Caps this process's address space a little (margin bytes) above what it
// already uses, so that its next large allocation fails; false when that
// cannot be done. For tests that run the code under test in a child.
bool capAddressSpace(uint64_t margin);
