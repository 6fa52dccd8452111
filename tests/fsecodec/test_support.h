// Helpers shared by the fsecodec tests: files, temporary folders, images,
// container layout and runs of the real program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& data);
Bytes toBytes(const std::string& text);
bool fileExists(const std::string& path);

// A fresh folder under the system's temporary folder, removed with the object.
// Its path never contains "astro" unless the name asks for it.
struct TempDir {
    std::string path;
    explicit TempDir(const std::string& name = "fsecodec-test");
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// An 8-bit RGB image, pixels row by row, red, green, blue.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes rgb;
};

Bytes ppmBytes(const RgbImage& image);
RgbImage randomImage(uint32_t width, uint32_t height, uint32_t seed);

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the fsecodec program with the given arguments (each quoted for the
// shell); `prefix` is shell text placed before the command (e.g. limits).
RunResult runFsecodec(const std::vector<std::string>& args, const std::string& prefix = "");

std::string sha256Of(const std::string& path);

// Chunk layout of a container: offset of each chunk, its kind and length.
struct ChunkInfo {
    size_t offset;
    uint16_t kind;
    uint16_t length;
    int plane;
};
// Walks a well-formed container; empty for the pass-through form.
std::vector<ChunkInfo> containerChunks(const Bytes& container);
