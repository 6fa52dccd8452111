/*
 * Test helpers: a scratch folder that is made unique under the system temp folder and is deleted
 * with all its contents when the TempDir is destroyed, noise images, and a file's SHA-256 as 64
 * lowercase hex digits, or an empty string if hashing fails. On Windows the digest comes from
 * BCrypt and the folder name from the process id and a counter; elsewhere they come from the
 * sha256sum command and mkdtemp.
 */
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#ifdef _WIN32
TempDir::TempDir(const std::string& name) {
    const std::u8string utf8 = std::filesystem::temp_directory_path().u8string();
    const std::string base(utf8.begin(), utf8.end());
    // The tests choose a mode through the folder name, so a temp base containing "astro" would put
    // every copy into astro mode; here the constructor aborts instead.
    if (base.find("astro") != std::string::npos) abort();
    // No mkdtemp: a name of its own from the process and a counter.
    static unsigned made = 0;
    // create_directory returns false with no error when the name already exists, so the loop tries
    // the next counter value; any real error aborts. The counter is shared by every TempDir made
    // in the process.
    for (;;) {
        path = base + "/" + name + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
        std::error_code error;
        if (std::filesystem::create_directory(std::filesystem::u8path(path), error)) return;
        if (error) abort();
    }
}
#else
TempDir::TempDir(const std::string& name) {
    std::string base = std::filesystem::temp_directory_path().string();
    // Falls back to /tmp for the same reason the Windows constructor aborts.
    if (base.find("astro") != std::string::npos) base = "/tmp";
    std::string pattern = base + "/" + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder.
    if (mkdtemp(buf.data()) == nullptr) abort();
    path = buf.data();
}
#endif

// Errors are ignored so that destruction never throws.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

PpmImage randomImage(uint32_t width, uint32_t height, uint32_t seed) {
    return PpmImage{width, height, noisePixels(width, height, seed)};
}

#ifdef _WIN32
// The system's own SHA-256 (no sha256sum command there).
std::string sha256Of(const std::string& path) {
    const Bytes bytes = readFile(path);
    uint8_t digest[32];
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The chain stops at the first failing call; the cleanup below closes only the handles that
    // were actually opened.
    const bool hashed =
        BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
        BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<uint8_t*>(bytes.data()), ULONG(bytes.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!hashed) return "";
    std::string hex;
    // Writes the high nibble before the low one for each byte.
    for (uint8_t b : digest) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}
#else
std::string sha256Of(const std::string& path) {
    // sha256sum prints the 64-digit digest and then the file name, so only the first 64 characters
    // are read.
    std::string cmd = "sha256sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[65] = {};
    if (p == nullptr || fread(buf, 1, 64, p) != 64) {
        if (p) pclose(p);
        return "";
    }
    pclose(p);
    return std::string(buf, 64);
}
#endif
