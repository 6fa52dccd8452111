/*
 * Records once whether the processor has AVX2; the kernels can be switched off, but never on
 * without it.
 */
#include "simd.h"

static bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

static bool avx2_enabled = cpu_has_avx2();

bool simd_use_avx2() { return avx2_enabled; }

void simd_enable_avx2(bool enable) { avx2_enabled = enable && cpu_has_avx2(); }
