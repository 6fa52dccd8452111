#include "mixer_probes.h"

#include "kernels_avx2.h"
#include "kernels_avx512.h"

using cm::activeKernelPath;
using cm::Avx2Mixer;
using cm::Avx512Mixer;
using cm::KernelPath;
using cm::limitKernelPath;

bool pathAvailable(KernelPath path) {
    limitKernelPath(path);
    const bool available = activeKernelPath() == path;
    limitKernelPath(KernelPath::AVX512);
    return available;
}

std::vector<KernelPath> allPaths() { return {KernelPath::AVX512, KernelPath::AVX2, KernelPath::PORTABLE}; }

std::vector<KernelPath> availablePaths() {
    std::vector<KernelPath> paths;
    for (KernelPath p : allPaths())
        if (pathAvailable(p)) paths.push_back(p);
    return paths;
}

std::string pathName(KernelPath path) {
    switch (path) {
        case KernelPath::AVX512:
            return "Avx512";
        case KernelPath::AVX2:
            return "Avx2";
        default:
            return "Portable";
    }
}

CM_AVX2 void probeAvx2DotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                                    int32_t* out) {
    Avx2Mixer::dotFirstStage(inputs, weights, selected, out);
}

CM_AVX2 void probeAvx2TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                      const int32_t* err) {
    Avx2Mixer::trainFirstStage(inputs, weights, selected, err);
}

CM_AVX512 void probeAvx512DotFirstStage(const int16_t* inputs, const int16_t* weights,
                                        const uint32_t* selected, int32_t* out) {
    Avx512Mixer::dotFirstStage(inputs, weights, selected, out);
}

CM_AVX512 void probeAvx512TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                          const int32_t* err) {
    Avx512Mixer::trainFirstStage(inputs, weights, selected, err);
}

CM_AVX512 void probeAvx512Squash(const int32_t* d, int32_t* out) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), cm::squashLanes(v));
}
