/*
 * Reads, writes and checks whole files, and makes a scratch directory for each test. Paths are
 * taken as UTF-8 and turned into UTF-16 on Windows. Small helpers also turn text into bytes and
 * join byte vectors.
 */
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

// Paths are UTF-8 on every system: Windows opens them through UTF-16.
FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    // Widens the mode byte by byte, which is enough for ASCII modes such as "rb".
    const std::wstring wideMode(mode, mode + strlen(mode));
    return _wfopen(std::filesystem::u8path(path).c_str(), wideMode.c_str());
#else
    return fopen(path.c_str(), mode);
#endif
}

}  // namespace

void writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = openFile(path, "wb");
    // A failed open records a fatal failure but returns only from writeFile; the caller goes on
    // unless it checks HasFatalFailure.
    ASSERT_NE(f, nullptr) << path;
    // Writing nothing leaves an empty file.
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

Bytes readFile(const std::string& path) {
    Bytes bytes;
    FILE* f = openFile(path, "rb");
    if (f == nullptr) return bytes;
    uint8_t block[65536];
    // Appends 64 KiB blocks until fread returns 0, at end of file or on an error.
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
    fclose(f);
    return bytes;
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::u8path(path), ignored);
}

std::string scratchDir(const std::string& name) {
    const std::string dir = testing::TempDir() + "ppmcodecs_" + std::to_string(getpid()) + "_" + name + "/";
    std::error_code ignored;
    // Removes anything left by an earlier run with the same process id and name, ignoring errors.
    std::filesystem::remove_all(std::filesystem::u8path(dir), ignored);
    std::filesystem::create_directory(std::filesystem::u8path(dir), ignored);
    return dir;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
