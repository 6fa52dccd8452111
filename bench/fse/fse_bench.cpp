// Throughput of the FSE coder in both directions on 60000-byte pieces, the
// size the chunked codec hands it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fse.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Input is cut into pieces of this size, the last possibly shorter.
constexpr size_t PIECE = 60000;
// Output room for one piece, twice its size.
constexpr size_t CAPACITY = 120000;

Bytes readFile(const std::string& path) {
    Bytes data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + got);
    std::fclose(f);
    return data;
}

// Green plane of a binary PPM turned into differences of horizontal
// neighbours: a stand-in for the residual planes of the image codec.
Bytes greenResiduals(const std::string& name) {
    // A header that sscanf cannot match in three fields yields an empty plane, which skips the
    // benchmark.
    const Bytes ppm = readFile(std::string(FSE_BENCH_CORPUS) + "/" + name);
    unsigned width = 0, height = 0, maxval = 0;
    int header = 0;
    if (std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %u %u %u%n", &width, &height, &maxval,
                    &header) != 3)
        return {};
    // %n gives the offset just after maxval; the extra byte skips the single whitespace that ends
    // a binary PPM header. Each sample is read as one byte.
    const uint8_t* px = ppm.data() + header + 1;
    Bytes plane(static_cast<size_t>(width) * height);
    for (size_t y = 0; y < height; y++)
        for (size_t x = 0; x < width; x++) {
            const uint8_t g = px[(y * width + x) * 3 + 1];
            const uint8_t left = x ? px[(y * width + x - 1) * 3 + 1] : 0;
            // Differences wrap modulo 256, so 10 after 250 gives 16; the first pixel of a row is
            // taken against 0.
            plane[y * width + x] = static_cast<uint8_t>(g - left);
        }
    return plane;
}

// Indexes 0 to 3 follow INPUT_NAMES; any other index falls to camera.ppm.
Bytes loadInput(int which) {
    switch (which) {
        case 0:
            return readFile(std::string(FSE_BENCH_VECTORS) + "/p05-skewed-60000.in");
        case 1:
            return readFile(std::string(FSE_BENCH_VECTORS) + "/p10-dominant-60000.in");
        case 2:
            return greenResiduals("chelsea.ppm");
        default:
            return greenResiduals("camera.ppm");
    }
}

const char* const INPUT_NAMES[] = {"p05-skewed", "p10-dominant", "chelsea-G-diff", "camera-G-diff"};

// The benchmark's input, labelled; empty (and the benchmark skipped) when
// its file is missing.
Bytes labelledInput(benchmark::State& state) {
    Bytes input = loadInput(static_cast<int>(state.range(0)));
    if (input.empty())
        state.SkipWithError("input missing");
    else
        state.SetLabel(INPUT_NAMES[state.range(0)]);
    return input;
}

void compressPieces(benchmark::State& state) {
    const Bytes input = labelledInput(state);
    if (input.empty()) return;
    Bytes block(CAPACITY);
    size_t coded = 0;
    for (auto _ : state) {
        coded = 0;
        for (size_t at = 0; at < input.size(); at += PIECE) {
            const size_t n = std::min(PIECE, input.size() - at);
            const size_t r = FSE_compress(block.data(), block.size(), input.data() + at, n);
            benchmark::DoNotOptimize(r);
            // FSE_compress returns 0 for an incompressible piece and 1 for a piece of one repeated
            // symbol; both are counted at their raw size n in the ratio.
            coded += r > 1 ? r : n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
    // coded is reset each iteration, so the ratio covers exactly one pass over the input.
    state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(input.size());
}

void decompressPieces(benchmark::State& state) {
    const Bytes input = labelledInput(state);
    if (input.empty()) return;
    std::vector<Bytes> blocks;
    size_t codedBytes = 0;
    for (size_t at = 0; at < input.size(); at += PIECE) {
        const size_t n = std::min(PIECE, input.size() - at);
        Bytes block(CAPACITY);
        const size_t r = FSE_compress(block.data(), block.size(), input.data() + at, n);
        if (r <= 1 || FSE_isError(r)) continue;  // raw and run pieces never reach the decoder
        block.resize(r);
        blocks.push_back(block);
        // Only entropy-coded pieces are counted, so the throughput is in decoded bytes of the
        // pieces actually timed.
        codedBytes += n;
    }
    // One output buffer is reused for every piece; CAPACITY exceeds any piece's size.
    Bytes out(CAPACITY);
    for (auto _ : state) {
        for (const Bytes& block : blocks) {
            const size_t r = FSE_decompress(out.data(), out.size(), block.data(), block.size());
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(codedBytes));
}

}  // namespace

// DenseRange(0, 3) runs each benchmark once per input, passing the index as state.range(0).
BENCHMARK(compressPieces)->DenseRange(0, 3);
BENCHMARK(decompressPieces)->DenseRange(0, 3);

BENCHMARK_MAIN();
