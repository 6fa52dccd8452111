// What the processor offers the vector kernels, found once per process, and
// the one rule by which each codec turns that into its kernel path. Each
// codec keeps its own list of paths; the paths and their order are its own,
// the detection and the choice are here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// Instruction sets a kernel path may need, as bits of cpuFeatures().
constexpr uint32_t CPU_VECTOR128 = 1u << 0;  // the 128-bit layer of vec128.h
constexpr uint32_t CPU_AVX2 = 1u << 1;
constexpr uint32_t CPU_AVX512 = 1u << 2;  // foundation, byte/word and vector-length subsets

// The features of this processor. Detected on the first call, which any
// thread may make; the checks also cover the operating system saving the
// vector registers. The 128-bit layer is part of the baseline of every target
// it is built for (x86-64, AArch64, WebAssembly with SIMD128), so it is
// present whenever it was compiled in.
uint32_t cpuFeatures();

// A codec's kernel path and the features it needs.
template <class Path>
struct PathNeeds {
    Path path;
    uint32_t features;
};

// The highest path a codec allows, shared by every coder in the process.
// Tests and benchmarks lower it to compare the paths, while no coder runs;
// atomic, so that coders in other threads reading it is never a data race.
template <class Path>
using PathLimit = std::atomic<Path>;

// The first path of paths (listed best first, ending with one that needs
// nothing) that is no higher than limit and whose features the processor
// has.
template <class Path, size_t N>
Path choosePath(const PathNeeds<Path> (&paths)[N], const PathLimit<Path>& limit) {
    static_assert(N > 0);
    const Path highest = limit.load(std::memory_order_relaxed);
    const uint32_t have = cpuFeatures();
    for (const PathNeeds<Path>& p : paths)
        if (p.path <= highest && (p.features & have) == p.features) return p.path;
    return paths[N - 1].path;
}

}  // namespace platform
