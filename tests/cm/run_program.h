// Runs one of the programs on files and reports how it ended.
#pragma once

#include <string>
#include <vector>

#include "test_files.h"

struct RunResult {
    int status;           // exit status, or -1 when the program did not exit normally
    std::string printed;  // everything it wrote to stdout and stderr
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args);

// A fresh directory for one test's files.
std::string scratchDir(const std::string& name);

bool fileExists(const std::string& path);
Bytes bytesOf(const std::string& text);
