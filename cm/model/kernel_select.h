// Run-time choice between the AVX2 and the scalar mixer kernels. Both give the
// same bits; the scalar path exists for processors without AVX2, and tests and
// benchmarks may force it to compare the two.
#pragma once

bool avx2Supported();
// For tests and benchmarks only; the programs never call it.
void forceScalarKernels(bool force);
bool useAvx2Kernels();
