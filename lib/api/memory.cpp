// Everything the library hands out is released with free, so one free
// function serves every output, and memory the caller takes with ppmc_alloc.
#include <cstdlib>

#include "huge_pages.h"
#include "ppmcodecs/ppmcodecs.h"

extern "C" void* ppmc_alloc(size_t size) { return platform::allocateLarge(size); }

extern "C" void ppmc_free(void* memory) { free(memory); }
