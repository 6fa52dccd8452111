// Runs one of the real programs on files, optionally as if memory ran out
// past a limit, and reports how it ended and what it printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct Outcome {
    int status;           // exit status; -1 when the program did not exit normally
    std::string printed;  // standard output and standard error together
};

// memoryLimit 0: no limit. Otherwise allocations beyond about that many bytes
// fail: an address-space limit, or under AddressSanitizer (which reserves its
// shadow memory up front) its allocator's own size limit.
Outcome runLimited(const std::string& program, const std::vector<std::string>& args, uint64_t memoryLimit = 0);

// A fresh, empty directory for one test, ending in '/'.
std::string freshDir(const std::string& name);
void putFile(const std::string& path, const Bytes& bytes);
// The file's bytes; an empty vector when it does not exist.
Bytes getFile(const std::string& path);
bool exists(const std::string& path);
Bytes bytesOf(const std::string& text);
Bytes joined(Bytes a, const Bytes& b);
