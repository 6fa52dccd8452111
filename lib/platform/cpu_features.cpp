/*
 * Detects once, on the first call, which vector instruction sets the kernels may use: the 128-bit
 * layer when it is compiled in, and on x86-64 AVX2 and AVX-512 from the compiler's runtime checks.
 */
#include "cpu_features.h"

#include "vec128.h"

namespace platform {

namespace {

uint32_t detectFeatures() {
    uint32_t features = 0;
#ifdef PLATFORM_VEC128
    features |= CPU_VECTOR128;
#endif
#ifdef __x86_64__
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) features |= CPU_AVX2;
    // AVX-512 counts only with AVX2 and all three subsets.
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        features |= CPU_AVX512;
#endif
    return features;
}

}  // namespace

uint32_t cpuFeatures() {
    // A function-local static is initialised once, even when threads call at the same time.
    static const uint32_t features = detectFeatures();
    return features;
}

}  // namespace platform
