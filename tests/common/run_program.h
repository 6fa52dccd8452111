// Runs one of the real programs on files, optionally as if memory ran out
// past a limit, and reports how it ended and what it printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

struct RunResult {
    int status;           // exit status, or -1 when the program did not exit normally
    std::string printed;  // everything it wrote to stdout and stderr
};

// memoryLimit 0: no limit. Otherwise allocations beyond about that many bytes
// fail: an address-space limit, or under AddressSanitizer (which reserves its
// shadow memory up front) its allocator's own size limit.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     uint64_t memoryLimit = 0);
