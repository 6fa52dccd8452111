#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

TempDir::TempDir(const std::string& name) {
    std::string base = std::filesystem::temp_directory_path().string();
    if (base.find("astro") != std::string::npos) base = "/tmp";
    std::string pattern = base + "/" + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) abort();
    path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

PpmImage randomImage(uint32_t width, uint32_t height, uint32_t seed) {
    return PpmImage{width, height, noisePixels(width, height, seed)};
}

std::string sha256Of(const std::string& path) {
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
