#include "kernels.h"

#include "kernel_select.h"
#include "kernels_scalar.h"

int32_t dot48Portable(const int16_t* x, const int16_t* w) { return dot48Scalar(x, w); }
int32_t dot16Portable(const int16_t* x, const int16_t* w) { return dot16Scalar(x, w); }
void train48Portable(const int16_t* x, int16_t* w, int32_t err) { train48Scalar(x, w, err); }
void train16Portable(const int16_t* x, int16_t* w, int32_t err) { train16Scalar(x, w, err); }

int32_t dot48(const int16_t* x, const int16_t* w) {
    return useAvx2Kernels() ? dot48Avx2(x, w) : dot48Scalar(x, w);
}
int32_t dot16(const int16_t* x, const int16_t* w) {
    return useAvx2Kernels() ? dot16Avx2(x, w) : dot16Scalar(x, w);
}
void train48(const int16_t* x, int16_t* w, int32_t err) {
    if (useAvx2Kernels())
        train48Avx2(x, w, err);
    else
        train48Scalar(x, w, err);
}
void train16(const int16_t* x, int16_t* w, int32_t err) {
    if (useAvx2Kernels())
        train16Avx2(x, w, err);
    else
        train16Scalar(x, w, err);
}
