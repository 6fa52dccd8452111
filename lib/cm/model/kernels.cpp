#include "kernels.h"

#include "kernel_select.h"
#include "kernels_portable.h"
#include "kernels_vec128.h"

namespace cm {

int32_t dot48Portable(const int16_t* x, const int16_t* w) { return dotPortable(x, w, 48); }
int32_t dot16Portable(const int16_t* x, const int16_t* w) { return dotPortable(x, w, 16); }
void train48Portable(const int16_t* x, int16_t* w, int32_t err) { trainPortable(x, w, 48, err); }
void train16Portable(const int16_t* x, int16_t* w, int32_t err) { trainPortable(x, w, 16, err); }

#ifdef PLATFORM_VEC128
int32_t dot48Vec128(const int16_t* x, const int16_t* w) { return dotVec128(x, w, 48); }
int32_t dot16Vec128(const int16_t* x, const int16_t* w) { return dotVec128(x, w, 16); }
void train48Vec128(const int16_t* x, int16_t* w, int32_t err) { trainVec128(x, w, 48, err); }
void train16Vec128(const int16_t* x, int16_t* w, int32_t err) { trainVec128(x, w, 16, err); }
#endif

// Each switch lists only the paths this target has; activeKernelPath never
// gives another.
int32_t dot48(const int16_t* x, const int16_t* w) {
    switch (activeKernelPath()) {
#ifdef __x86_64__
        case KernelPath::AVX512:
            return dot48Avx512(x, w);
        case KernelPath::AVX2:
            return dot48Avx2(x, w);
#endif
#ifdef PLATFORM_VEC128
        case KernelPath::VEC128:
            return dot48Vec128(x, w);
#endif
        default:
            return dot48Portable(x, w);
    }
}

int32_t dot16(const int16_t* x, const int16_t* w) {
    switch (activeKernelPath()) {
#ifdef __x86_64__
        case KernelPath::AVX512:
            return dot16Avx512(x, w);
        case KernelPath::AVX2:
            return dot16Avx2(x, w);
#endif
#ifdef PLATFORM_VEC128
        case KernelPath::VEC128:
            return dot16Vec128(x, w);
#endif
        default:
            return dot16Portable(x, w);
    }
}

void train48(const int16_t* x, int16_t* w, int32_t err) {
    switch (activeKernelPath()) {
#ifdef __x86_64__
        case KernelPath::AVX512:
            return train48Avx512(x, w, err);
        case KernelPath::AVX2:
            return train48Avx2(x, w, err);
#endif
#ifdef PLATFORM_VEC128
        case KernelPath::VEC128:
            return train48Vec128(x, w, err);
#endif
        default:
            return train48Portable(x, w, err);
    }
}

void train16(const int16_t* x, int16_t* w, int32_t err) {
    switch (activeKernelPath()) {
#ifdef __x86_64__
        case KernelPath::AVX512:
            return train16Avx512(x, w, err);
        case KernelPath::AVX2:
            return train16Avx2(x, w, err);
#endif
#ifdef PLATFORM_VEC128
        case KernelPath::VEC128:
            return train16Vec128(x, w, err);
#endif
        default:
            return train16Portable(x, w, err);
    }
}

}  // namespace cm
