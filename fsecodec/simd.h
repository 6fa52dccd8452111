// Run-time choice between the AVX2 kernels and their scalar twins. Both give
// identical results; the switch exists so tests can compare them.
#pragma once

bool simd_use_avx2();
// Turns the AVX2 kernels off or back on (on only where the processor has AVX2).
void simd_enable_avx2(bool enable);
