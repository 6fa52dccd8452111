// Whole files as byte vectors, for tests that run codecs on files. Paths
// are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

void writeFile(const std::string& path, const Bytes& bytes);
// The file's bytes; empty when it cannot be opened.
Bytes readFile(const std::string& path);
bool fileExists(const std::string& path);

// A fresh, empty directory for one test's files, ending in '/'.
std::string scratchDir(const std::string& name);

Bytes bytesOf(const std::string& text);
Bytes joined(Bytes a, const Bytes& b);
