// Helpers shared by the fsecodec tests beyond the common ones: the kernel
// paths (kernel_paths.h), temporary folders kept clear of the astro mode,
// noise images and file digests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fsecodec_chunks.h"
#include "kernel_paths.h"
#include "run_program.h"
#include "test_files.h"
#include "test_ppm.h"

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
