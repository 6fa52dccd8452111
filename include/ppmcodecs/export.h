/* Marks the calls of the public API. The library is built with every other
 * symbol hidden, so the shared library exports exactly these. On Windows a
 * call is exported from ppmcodecs.dll while it is built and imported from it
 * by its users; a program linking the static library defines PPMC_STATIC
 * (its CMake target does), which leaves the calls unmarked. */
#ifndef PPMCODECS_EXPORT_H
#define PPMCODECS_EXPORT_H

#if defined(_WIN32)
#if defined(PPMC_STATIC)
#define PPMC_API
#elif defined(PPMC_BUILDING_DLL)
#define PPMC_API __declspec(dllexport)
#else
#define PPMC_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define PPMC_API __attribute__((visibility("default")))
#else
#define PPMC_API
#endif

#endif
