// cmtrace IN.ppm: runs the image encoder and prints, for every coded sample in
// coding order, its position, mixer context word, slot values and the
// probability of each of its eight bits:
//   c x y mc n v0 .. v(n-1) | p7 .. p0
// A developer tool for comparing encoders sample by sample.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "arith.h"
#include "common/whole_file.h"
#include "image_buffer.h"
#include "kernels_portable.h"
#include "model.h"
#include "pixel_loop.h"
#include "ppm_header.h"
#include "ppmcodecs/ppmcodecs.h"

namespace cm {
namespace {

struct TracePrinter {
    FILE* out;
    void sample(const Model& m, int32_t channel, uint32_t x, uint32_t y) {
        fprintf(out, "%d %u %u %u %d", channel, x, y, m.mixerContext, m.slotCount);
        for (int32_t k = 0; k < m.slotCount; k++) fprintf(out, " %u", m.slots[k] / SLOT_STRIDE);
        fputs(" |", out);
    }
    void bit(int32_t p) { fprintf(out, " %d", p); }
    void sampleDone() { fputc('\n', out); }
};

// Prints the trace of the image at path; returns the exit status.
int traceImage(const char* path) {
    programs::WholeFile whole;
    if (!programs::readWholeFile(path, whole)) {
        perror(path);
        return 1;
    }
    uint8_t* file = whole.bytes;
    const size_t size = whole.size;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bytes = 0;
    size_t pixelsAt = 0;
    if (!readPpmHeader(file, size, width, height, pixelsAt)) {
        fputs("not an accepted PPM image\n", stderr);
        return 1;
    }
    if (width > UINT32_MAX || height > UINT32_MAX || !imageBytes(width, height, bytes)) {
        fputs("image too large\n", stderr);
        return 1;
    }
    if (size - pixelsAt < bytes) {
        fputs("cannot read the pixels\n", stderr);
        return 1;
    }
    uint8_t* image = file + pixelsAt;
    swapChannels(image, bytes);

    Model model;
    if (!initModel(model)) {
        fputs("cannot allocate the model\n", stderr);
        return 1;
    }
    // The coded bytes themselves are not wanted.
    arith::ArithEncoder enc;
    if (ppmc::isError(startEncoder(enc, &model, nullptr, 0))) {
        fputs("cannot allocate the coder's buffer\n", stderr);
        return 1;
    }
    EncodeLoop loop;
    startEncodeLoop(loop, image, uint32_t(width), uint32_t(height));
    TracePrinter printer{stdout};
    encodeRows<PortableMixer>(enc, loop, uint64_t(PLANES) * height, printer);
    releaseEncoder(enc);
    releaseModel(model);
    ppmc_free(file);
    return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace cm

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: cmtrace IN.ppm\n", stderr);
        return 1;
    }
    return cm::traceImage(argv[1]);
}
