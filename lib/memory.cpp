// Everything the library hands out is taken with malloc, so one free
// function serves every output.
#include <cstdlib>

#include "ppmcodecs/ppmcodecs.h"

extern "C" void ppmc_free(void* memory) { free(memory); }
