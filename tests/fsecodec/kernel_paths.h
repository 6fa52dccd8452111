// The fsecodec kernel paths for tests: every path, its name, and running a
// body once on each. A path the processor lacks runs as the best one below
// it, so the loops stay the same on every machine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_path.h"

inline std::vector<fsecodec::KernelPath> allKernelPaths() {
    using fsecodec::KernelPath;
    return {KernelPath::AVX2, KernelPath::VEC128, KernelPath::PORTABLE};
}

inline std::string kernelPathName(fsecodec::KernelPath path) {
    switch (path) {
        case fsecodec::KernelPath::AVX2:
            return "avx2";
        case fsecodec::KernelPath::VEC128:
            return "vec128";
        default:
            return "portable";
    }
}

// The path the limit gives on this machine.
inline fsecodec::KernelPath kernelPathUnder(fsecodec::KernelPath limit) {
    fsecodec::limitKernelPath(limit);
    fsecodec::KernelPath active = fsecodec::activeKernelPath();
    fsecodec::limitKernelPath(fsecodec::KernelPath::AVX2);
    return active;
}

// Runs the body once on every path, then lifts the limit again.
template <typename Body>
void forEachPath(Body body) {
    for (fsecodec::KernelPath path : allKernelPaths()) {
        SCOPED_TRACE(kernelPathName(path) + " path");
        fsecodec::limitKernelPath(path);
        body();
    }
    fsecodec::limitKernelPath(fsecodec::KernelPath::AVX2);
}

// The result of make() on every path, each against the portable path's.
template <typename Make>
void expectSameOnEveryPath(Make make) {
    fsecodec::limitKernelPath(fsecodec::KernelPath::PORTABLE);
    const auto portable = make();
    for (fsecodec::KernelPath path : allKernelPaths()) {
        fsecodec::limitKernelPath(path);
        EXPECT_EQ(make(), portable) << kernelPathName(path) << " path";
    }
    fsecodec::limitKernelPath(fsecodec::KernelPath::AVX2);
}
