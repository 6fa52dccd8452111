// Spatial prediction of one plane. Each sample is replaced by its difference
// from a prediction built from its left (W), upper (N) and upper-left (NW)
// neighbours: the median edge detector in normal mode, trunc((N + W) / 2) in
// astro mode; W along the top row and N down the left column; the top-left
// sample stays as it is. Arithmetic wraps modulo 65536.
#pragma once

#include <cstdint>

namespace fsecodec {

void predict_plane(uint16_t* plane, uint32_t width, uint32_t height, bool astro);
void unpredict_plane(uint16_t* plane, uint32_t width, uint32_t height, bool astro);

}  // namespace fsecodec
