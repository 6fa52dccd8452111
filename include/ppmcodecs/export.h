/* Marks the calls of the public API. The library is built with every other
 * symbol hidden, so the shared library exports exactly these. */
#ifndef PPMCODECS_EXPORT_H
#define PPMCODECS_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define PPMC_API __attribute__((visibility("default")))
#else
#define PPMC_API
#endif

#endif
