/*
 * Sends each dot product and weight update over 48 or 16 int16 lanes to either the AVX2 kernel or
 * the portable one, fixing the lane count in the portable wrappers.
 */
#include "kernels.h"

#include "kernel_select.h"
#include "kernels_portable.h"

namespace cm {

int32_t dot48Portable(const int16_t* x, const int16_t* w) { return dotPortable(x, w, 48); }
int32_t dot16Portable(const int16_t* x, const int16_t* w) { return dotPortable(x, w, 16); }
void train48Portable(const int16_t* x, int16_t* w, int32_t err) { trainPortable(x, w, 48, err); }
void train16Portable(const int16_t* x, int16_t* w, int32_t err) { trainPortable(x, w, 16, err); }

namespace {
// Asks activeKernelPath on every call instead of caching the answer, so a new limit set through
// limitKernelPath takes effect from the next call.
bool onAvx2() { return activeKernelPath() == KernelPath::AVX2; }
}  // namespace

int32_t dot48(const int16_t* x, const int16_t* w) { return onAvx2() ? dot48Avx2(x, w) : dot48Portable(x, w); }
int32_t dot16(const int16_t* x, const int16_t* w) { return onAvx2() ? dot16Avx2(x, w) : dot16Portable(x, w); }
void train48(const int16_t* x, int16_t* w, int32_t err) {
    if (onAvx2())
        train48Avx2(x, w, err);
    else
        train48Portable(x, w, err);
}
void train16(const int16_t* x, int16_t* w, int32_t err) {
    if (onAvx2())
        train16Avx2(x, w, err);
    else
        train16Portable(x, w, err);
}

}  // namespace cm
