/*
 * Finds which mixer kernel paths this processor runs by limiting the selection to a path and
 * reading back the one that is active. It also exposes each compiled vector path's pixel loop and
 * first-stage mixer steps to tests built without those instruction sets. traceOnPath sets up a
 * model and an encoder with no output buffer, then runs the encode loop over every plane of every
 * row. On the way, a TraceText observer collects the same lines cmtrace prints. The path limit is
 * process-wide state that pathAvailable resets to AVX512 on every call.
 */
#include "mixer_probes.h"

#include <cstdio>

#include "arith.h"
#include "code_image.h"
#include "kernels_avx2.h"
#include "kernels_avx512.h"
#include "kernels_portable.h"
#include "kernels_vec128.h"
#include "pixel_loop.h"

using cm::activeKernelPath;
using cm::KernelPath;
using cm::limitKernelPath;

bool pathAvailable(KernelPath path) {
    // When the processor lacks path, the limit leaves a lower path active, so the equality below
    // fails exactly for paths it cannot run.
    limitKernelPath(path);
    const bool available = activeKernelPath() == path;
    // Resets the limit whatever the result, so a limit the caller set before this call is gone
    // afterwards.
    limitKernelPath(KernelPath::AVX512);
    return available;
}

std::vector<KernelPath> allPaths() {
    return {KernelPath::AVX512, KernelPath::AVX2, KernelPath::VEC128, KernelPath::PORTABLE};
}

// Keeps allPaths' best-first order, since each path is tested in turn and kept or dropped.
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
        case KernelPath::VEC128:
            return "Vec128";
        // Any value other than the three vector paths is reported as "Portable".
        default:
            return "Portable";
    }
}

namespace {

// cmtrace's lines: c x y mc n v0 .. v(n-1) | p7 .. p0
struct TraceText {
    std::string text;
    // Each piece is formatted into a 64-byte buffer, so snprintf cuts off any single piece longer
    // than 63 characters.
    void add(const char* format, auto... values) {
        char piece[64];
        snprintf(piece, sizeof piece, format, values...);
        text += piece;
    }
    // Writes the sample's channel, position, mixer context and slot count, then each slot divided
    // by SLOT_STRIDE, ending in the " |" that the bit probabilities follow, as cmtrace's
    // TracePrinter does.
    void sample(const cm::Model& m, int32_t channel, uint32_t x, uint32_t y) {
        add("%d %u %u %u %d", channel, x, y, m.mixerContext, m.slotCount);
        for (int32_t k = 0; k < m.slotCount; k++) add(" %u", m.slots[k] / cm::SLOT_STRIDE);
        text += " |";
    }
    void bit(int32_t p) { add(" %d", p); }
    void sampleDone() { text += '\n'; }
};

// The pixel loop of each path with the trace observer, built as the
// library builds it (code_image_*.cpp).
void tracePortable(arith::ArithEncoder& enc, cm::EncodeLoop& loop, uint64_t rows, TraceText& trace) {
    cm::encodeRows<cm::PortableMixer>(enc, loop, rows, trace);
}
#ifdef PLATFORM_VEC128
void traceVec128(arith::ArithEncoder& enc, cm::EncodeLoop& loop, uint64_t rows, TraceText& trace) {
    cm::encodeRows<cm::Vec128Mixer>(enc, loop, rows, trace);
}
#endif
#ifdef __x86_64__
CM_AVX2_FLATTEN void traceAvx2(arith::ArithEncoder& enc, cm::EncodeLoop& loop, uint64_t rows,
                               TraceText& trace) {
    cm::encodeRows<cm::Avx2Mixer>(enc, loop, rows, trace);
}
CM_AVX512_FLATTEN void traceAvx512(arith::ArithEncoder& enc, cm::EncodeLoop& loop, uint64_t rows,
                                   TraceText& trace) {
    cm::encodeRows<cm::Avx512Mixer>(enc, loop, rows, trace);
}
#endif

}  // namespace

std::string traceOnPath(KernelPath path, const uint8_t* image, uint32_t width, uint32_t height) {
    // One Model object serves every call; initModel prepares it afresh each time and releaseModel
    // is called before every non-empty return.
    static cm::Model model;
    if (!cm::initModel(model)) return {};
    arith::ArithEncoder enc;
    // No output buffer is given: only the trace is wanted, not the coded bytes. On failure the
    // model set up just above is released before returning empty.
    if (ppmc::isError(arith::startEncoder(enc, &model, nullptr, 0))) {
        cm::releaseModel(model);
        return {};
    }
    cm::EncodeLoop loop;
    cm::startEncodeLoop(loop, image, width, height);
    // Each plane of each image row is one loop row; the product is taken in 64 bits so a height
    // near UINT32_MAX times PLANES cannot wrap.
    const uint64_t rows = uint64_t(cm::PLANES) * height;
    TraceText trace;
    // A path whose code is not compiled on this target falls to the portable loop, and nothing
    // here checks that the processor runs the requested path.
    switch (path) {
#ifdef __x86_64__
        case KernelPath::AVX512:
            traceAvx512(enc, loop, rows, trace);
            break;
        case KernelPath::AVX2:
            traceAvx2(enc, loop, rows, trace);
            break;
#endif
#ifdef PLATFORM_VEC128
        case KernelPath::VEC128:
            traceVec128(enc, loop, rows, trace);
            break;
#endif
        default:
            tracePortable(enc, loop, rows, trace);
    }
    // The encoder is released before the model it was started with.
    arith::releaseEncoder(enc);
    cm::releaseModel(model);
    return trace.text;
}

#ifdef PLATFORM_VEC128
void probeVec128DotFirstStage(const int16_t* inputs, const int16_t* weights, const uint32_t* selected,
                              int32_t* out) {
    cm::Vec128Mixer::dotFirstStage(inputs, weights, selected, out);
}

void probeVec128TrainFirstStage(const int16_t* inputs, int16_t* weights, const uint32_t* selected,
                                const int32_t* err) {
    cm::Vec128Mixer::trainFirstStage(inputs, weights, selected, err);
}
#endif

#ifdef __x86_64__
using cm::Avx2Mixer;
using cm::Avx512Mixer;

// The CM_AVX2 attribute on the wrapper lets a file compiled without AVX2 call Avx2Mixer's step;
// callers must first confirm the AVX2 path is available.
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

// Reads eight int32 lanes from d without needing alignment and writes the eight squashed results
// to out, so both arrays must hold at least eight values.
CM_AVX512 void probeAvx512Squash(const int32_t* d, int32_t* out) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), cm::squashLanes(v));
}
#endif
