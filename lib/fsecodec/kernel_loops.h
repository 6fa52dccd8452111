// The loops of the per-sample steps, written once for every kernel path. Each
// path's file defines KERNEL_TARGET, the target attribute its functions need
// (empty on every path but AVX2), includes this header and builds its table
// with kernelsFor<Lanes>. Everything here has internal linkage, so that no
// path's compiled copy of a function can stand in for another's at link time.
//
// The lane type says how wide the path's vectors are. Portable lanes have
// VECTOR false and run the per-sample definitions alone. Vector lanes give
//   V, U        LANES signed and unsigned 16-bit lanes, as compiler vectors;
//   Bytes       2 x LANES bytes;
//   lowBytes(a, b), highBytes(a, b)   the low or high bytes of 2 x LANES
//               samples, in order;
//   widenBytes(p)   LANES bytes from p as samples;
//   PIXELS, splitPixels(rgb, r, g, b), joinPixels(r, g, b, rgb)   that many
//               interleaved pixels to three planes of samples and back.
// The vector loops do what whole vectors cover and leave the rest to the
// per-sample definitions, which every path shares.
#pragma once

#ifndef KERNEL_TARGET
#error "a kernel path's file defines KERNEL_TARGET before including kernel_loops.h"
#endif

#include "kernel_table.h"
#include "loops_colour.h"
#include "loops_pixels.h"
#include "loops_predict.h"
#include "loops_residual.h"

namespace fsecodec {

namespace {

template <class L>
constexpr Kernels kernelsFor() {
    return Kernels{colourForward<L>, colourInverse<L>, predictPlane<L>, unpredictPlane<L>, zigzagPlane<L>,
                   unzigzagPlane<L>, packBytes<L>,     unpackBytes<L>,  splitPixels<L>,    joinPixels<L>};
}

}  // namespace

}  // namespace fsecodec
