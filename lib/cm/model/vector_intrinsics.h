// The compiler's vector intrinsics, for every kernel header. GCC 12 takes the
// undefined upper halves inside some AVX-512 intrinsics for uninitialised
// variables, and the warnings point into its own header; whichever kernel
// header comes first in a file must include it with them silenced.
#pragma once

#ifdef __x86_64__

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#endif
