/*
 * Hands the forward and inverse colour transforms to the kernels activeKernels gives; the
 * whole-image calls pass all of an image's samples as one span across its three planes.
 */
#include "colour.h"

#include "kernel_path.h"

namespace fsecodec {

void colourForwardSpan(uint16_t* const plane[3], size_t n, bool astro) {
    activeKernels().colourForward(plane, n, astro);
}

void colourInverseSpan(uint16_t* const plane[3], size_t n, bool astro) {
    activeKernels().colourInverse(plane, n, astro);
}

void colour_forward(PlaneImage* image, bool astro) {
    colourForwardSpan(image->plane, size_t(planeSamples(*image)), astro);
}

void colour_inverse(PlaneImage* image, bool astro) {
    colourInverseSpan(image->plane, size_t(planeSamples(*image)), astro);
}

}  // namespace fsecodec
