#include "mixer_avx2_probe.h"

#include "kernel_select.h"
#include "kernels_avx2.h"

using cm::activeKernelPath;
using cm::Avx2Mixer;
using cm::KernelPath;
using cm::limitKernelPath;

bool avx2Available() {
    limitKernelPath(KernelPath::AVX2);
    return activeKernelPath() == KernelPath::AVX2;
}

CM_AVX2 void probeAvx2DotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                                    int32_t* out) {
    Avx2Mixer::dotFirstStage(inputs, weights, selected, out);
}

CM_AVX2 void probeAvx2TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                      const int32_t* err) {
    Avx2Mixer::trainFirstStage(inputs, weights, selected, err);
}
