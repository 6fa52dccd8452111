/*
 * Hands prediction of one plane, and its undoing, to the active kernel set; an empty plane returns
 * at once without reaching the kernels.
 */
#include "predict.h"

#include "kernel_path.h"

namespace fsecodec {

void predict_plane(uint16_t* plane, uint32_t width, uint32_t height, bool astro) {
    if (width == 0 || height == 0) return;
    activeKernels().predictPlane(plane, width, height, astro);
}

// The astro flag picks the predictor, so undoing needs the flag the plane was predicted with.
void unpredict_plane(uint16_t* plane, uint32_t width, uint32_t height, bool astro) {
    if (width == 0 || height == 0) return;
    activeKernels().unpredictPlane(plane, width, height, astro);
}

}  // namespace fsecodec
