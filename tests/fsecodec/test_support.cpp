#include "test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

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

Bytes ppmBytes(const RgbImage& image) {
    std::string header =
        "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    Bytes out = toBytes(header);
    out.insert(out.end(), image.rgb.begin(), image.rgb.end());
    return out;
}

RgbImage randomImage(uint32_t width, uint32_t height, uint32_t seed) {
    RgbImage image{width, height, Bytes(size_t(width) * height * 3)};
    uint32_t s = seed * 2654435761u + 1;
    for (auto& b : image.rgb) {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return image;
}

namespace {

std::string quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string readText(const std::string& path) {
    Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

}  // namespace

RunResult runFsecodec(const std::vector<std::string>& args, const std::string& prefix) {
    TempDir capture("fsecodec-run");
    std::string cmd = prefix + " timeout 60 " + quote(FSECODEC_BIN);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >" + quote(capture.file("out")) + " 2>" + quote(capture.file("err")) + " </dev/null";
    int raw = system(("(" + cmd + ")").c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readText(capture.file("out"));
    r.err = readText(capture.file("err"));
    return r;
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

std::vector<ChunkInfo> containerChunks(const Bytes& c) {
    std::vector<ChunkInfo> chunks;
    uint32_t width = c[0] | c[1] << 8, height = c[2] | c[3] << 8;
    if (width == 0 || height == 0) return chunks;
    size_t pos = 5;
    for (int p = 0; p < 3; p++) {
        size_t left = size_t(width) * height * ((c[4] >> (p + 1) & 1) ? 2 : 1);
        while (left > 0) {
            uint16_t kind = uint16_t(c[pos] | c[pos + 1] << 8);
            uint16_t length = uint16_t(c[pos + 2] | c[pos + 3] << 8);
            chunks.push_back({pos, kind, length, p});
            pos += 4 + (kind == 0 ? length : kind == 1 ? 1 : kind);
            left -= length;
        }
    }
    return chunks;
}
