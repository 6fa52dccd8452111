// Runs one of the programs on files and reports how it ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct RunResult {
    int status;           // exit status, or -1 when the program did not exit normally
    std::string printed;  // everything it wrote to stdout and stderr
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args);

// A fresh directory for one test's files.
std::string scratchDir(const std::string& name);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool fileExists(const std::string& path);
Bytes bytesOf(const std::string& text);
