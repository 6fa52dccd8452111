// The experimental calls: how this process runs the codecs, for benchmarks
// and demonstration pages.
#include <cstring>

#define PPMC_EXPERIMENTAL
#include "kernel_select.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

// Pairs each kernel path with the name that ppmc_cm_kernel_path returns and that
// ppmc_cm_limit_kernel_path accepts, so both calls read from one table.
struct KernelPathName {
    cm::KernelPath path;
    const char* name;
};

// Runs from the widest path to the narrowest. Both calls search it from the front and stop at the
// first match, so each path and each name must appear only once.
constexpr KernelPathName KERNEL_PATH_NAMES[] = {{cm::KernelPath::AVX512, "avx512"},
                                                {cm::KernelPath::AVX2, "avx2"},
                                                {cm::KernelPath::VEC128, "vec128"},
                                                {cm::KernelPath::PORTABLE, "portable"}};

}  // namespace

extern "C" const char* ppmc_cm_kernel_path(void) {
    const cm::KernelPath active = cm::activeKernelPath();
    for (const KernelPathName& known : KERNEL_PATH_NAMES)
        if (known.path == active) return known.name;
    // Reached only when the active path has no entry in the table; the caller still gets a valid
    // static name.
    return "portable";
}

// The match is exact and case-sensitive. An unknown name returns INVALID_ARGUMENT and leaves the
// current limit as it was.
extern "C" ppmc_status ppmc_cm_limit_kernel_path(const char* highest) {
    if (highest == nullptr) return PPMC_INVALID_ARGUMENT;
    for (const KernelPathName& known : KERNEL_PATH_NAMES) {
        if (strcmp(highest, known.name) == 0) {
            cm::limitKernelPath(known.path);
            return PPMC_OK;
        }
    }
    return PPMC_INVALID_ARGUMENT;
}
