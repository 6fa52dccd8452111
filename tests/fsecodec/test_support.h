// Helpers shared by the fsecodec tests beyond the common ones: both kernel
// paths, temporary folders kept clear of the astro mode, noise images and
// file digests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fsecodec_chunks.h"
#include "kernel_path.h"
#include "run_program.h"
#include "test_files.h"
#include "test_ppm.h"

// Runs the body once with the AVX2 kernels (where the processor has them)
// and once with the portable ones, then lifts the limit again.
template <typename Body>
void forEachPath(Body body) {
    using fsecodec::KernelPath;
    for (KernelPath path : {KernelPath::AVX2, KernelPath::PORTABLE}) {
        SCOPED_TRACE(path == KernelPath::AVX2 ? "AVX2 path" : "portable path");
        fsecodec::limitKernelPath(path);
        body();
    }
    fsecodec::limitKernelPath(KernelPath::AVX2);
}

// A fresh folder under the system's temporary folder, removed with the object.
// Its path never contains "astro" unless the name asks for it.
struct TempDir {
    std::string path;
    explicit TempDir(const std::string& name = "fsecodec-test");
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

PpmImage randomImage(uint32_t width, uint32_t height, uint32_t seed);

std::string sha256Of(const std::string& path);
