// The only way AVX2 code enters the build: nothing is compiled with -mavx2,
// so a function holds AVX2 instructions only when it carries one of these
// marks, and it runs only after the processor check (kernel_select.h).
// Inline helpers shared with the portable path (the coder steps, the context
// loads) stay unmarked: any out-of-line copy of them the compiler emits is
// portable code, whichever object the linker takes it from.
// Other targets have neither the attribute nor the paths; the marks are empty
// there and every marked function is left out.
#pragma once

#ifdef __x86_64__
#define CM_AVX2 __attribute__((target("avx2")))
#else
#define CM_AVX2
#endif

// An AVX2 entry point into a whole loop: the calls inside it whose bodies are
// visible are inlined, and so compiled for AVX2 within it, down to the marked
// kernels. (Whatever a compiler keeps out of line is either marked itself or
// portable code.)
#ifdef __x86_64__
#define CM_AVX2_FLATTEN __attribute__((target("avx2"), flatten))
#endif
