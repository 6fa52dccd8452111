// Reached only after the processor check.
#ifdef __x86_64__
#include "kernels_avx2.h"

#include "kernels.h"

namespace cm {

CM_AVX2 int32_t dot48Avx2(const int16_t* x, const int16_t* w) { return dot48Vector(x, w); }
CM_AVX2 int32_t dot16Avx2(const int16_t* x, const int16_t* w) { return dot16Vector(x, w); }
// trainVector counts 256-bit vectors of sixteen lanes each: three cover the 48 lanes, one covers
// 16.
CM_AVX2 void train48Avx2(const int16_t* x, int16_t* w, int32_t err) { trainVector(x, w, 3, err); }
CM_AVX2 void train16Avx2(const int16_t* x, int16_t* w, int32_t err) { trainVector(x, w, 1, err); }

}  // namespace cm

#endif
