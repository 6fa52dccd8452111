// cmtrace IN.ppm: runs the image encoder and prints, for every coded sample in
// coding order, its position, mixer context word, slot values and the
// probability of each of its eight bits:
//   c x y mc n v0 .. v(n-1) | p7 .. p0
// A developer tool for comparing encoders sample by sample.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith.h"
#include "kernels_scalar.h"
#include "model.h"
#include "pixel_loop.h"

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

// A header number: bytes 0x30..0x3F are digits; the first other byte ends
// the number and is consumed.
uint64_t readPpmNumber(FILE* in) {
    uint64_t value = 0;
    for (;;) {
        const int c = fgetc(in);
        if (c == EOF || (c & 0xF0) != 0x30) return value;
        value = value * 10 + uint64_t(c & 0x0F);
    }
}

bool readExactly(FILE* in, const char* text, size_t n) {
    char got[4];
    return fread(got, 1, n, in) == n && memcmp(got, text, n) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: cmtrace IN.ppm\n", stderr);
        return 1;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    if (!readExactly(in, "P6\n", 3)) {
        fputs("not an accepted PPM image\n", stderr);
        return 1;
    }
    const uint64_t width = readPpmNumber(in);
    const uint64_t height = readPpmNumber(in);
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX ||
        !readExactly(in, "255\n", 4)) {
        fputs("not an accepted PPM image\n", stderr);
        return 1;
    }
    const uint64_t bytes = width * 3 * height;
    uint8_t* image = static_cast<uint8_t*>(calloc(bytes, 1));
    if (!image || fread(image, 1, bytes, in) != bytes) {
        fputs("cannot read the pixels\n", stderr);
        return 1;
    }
    fclose(in);
    for (uint64_t i = 0; i < bytes; i += 3) {
        const uint8_t t = image[i + 1];
        image[i + 1] = image[i + 2];
        image[i + 2] = t;
    }

    static Model model;
    static ArithEncoder enc;
    if (!initModel(model)) {
        fputs("cannot allocate the model\n", stderr);
        return 1;
    }
    FILE* sink = tmpfile();
    if (!sink) {
        perror("tmpfile");
        return 1;
    }
    startEncoder(enc, sink, &model);
    TracePrinter printer{stdout};
    encodePlanes<ScalarMixer>(enc, image, uint32_t(width), uint32_t(height), printer);
    flushEncoder(enc);
    fclose(sink);
    return fflush(stdout) == 0 ? 0 : 1;
}
