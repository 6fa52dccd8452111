// The arithmetic on 8-bit samples that the context slots are written in, for
// the sample-by-sample contexts (contexts.cpp) and the run-wise ones
// (context_run.h) alike: both must give the same values. Written with plain
// comparisons, which the compiler vectorises in the run's loops.
#pragma once

#include <cstdint>

namespace cm::sample_ops {

// v held to a sample's range [0, 255].
inline int32_t clip(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int32_t min2(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t max2(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t min3(int32_t a, int32_t b, int32_t c) { return min2(min2(a, b), c); }
inline int32_t max3(int32_t a, int32_t b, int32_t c) { return max2(max2(a, b), c); }
inline int32_t absDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }
// v held within [lo, hi], lo <= hi.
inline int32_t hold(int32_t v, int32_t lo, int32_t hi) { return min2(max2(v, lo), hi); }
// v held within the range spanned by four neighbours.
inline int32_t clampTo(int32_t v, int32_t a, int32_t b, int32_t c, int32_t d) {
    return hold(v, min2(min2(a, b), min2(c, d)), max2(max2(a, b), max2(c, d)));
}

}  // namespace cm::sample_ops
