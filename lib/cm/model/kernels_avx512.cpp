// Reached only after the processor check.
#ifdef __x86_64__
#include "kernels_avx512.h"

#include "kernels.h"

namespace cm {

// Thin wrappers give the shared inline kernels out-of-line entry points compiled for AVX-512; x
// may be unaligned, but the 48-lane form reads w with aligned 32-byte loads.
CM_AVX512 int32_t dot48Avx512(const int16_t* x, const int16_t* w) { return dot48Vector512(x, w); }
CM_AVX512 int32_t dot16Avx512(const int16_t* x, const int16_t* w) { return dot16Vector512(x, w); }
CM_AVX512 void train48Avx512(const int16_t* x, int16_t* w, int32_t err) {
    // The error keeps only its low 16 bits, as in trainPortable, and the input is doubled with
    // saturation before the multiply.
    trainSet48(w, doubled(loadLanes48(x)), _mm512_set1_epi16(int16_t(err)));
}
CM_AVX512 void train16Avx512(const int16_t* x, int16_t* w, int32_t err) {
    // Sixteen lanes fit one 256-bit register, so both vectors use unaligned loads and the 256-bit
    // weight step.
    const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
    __m256i* wv = reinterpret_cast<__m256i*>(w);
    _mm256_storeu_si256(wv, trainedWeights(_mm256_loadu_si256(wv), _mm256_adds_epi16(xv, xv),
                                           _mm256_set1_epi16(int16_t(err))));
}

}  // namespace cm

#endif
