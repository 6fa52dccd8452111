// Writes a multi-megapixel photograph for the fsecodec benchmark: a corpus
// PPM enlarged by a whole factor with bilinear interpolation, plus a light
// deterministic noise so the enlargement keeps a photograph's texture.
// Usage: fsecodec_bench_image SOURCE.ppm FACTOR OUTPUT.ppm
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        fputs("usage: fsecodec_bench_image SOURCE.ppm FACTOR OUTPUT.ppm\n", stderr);
        return 1;
    }
    FILE* in = fopen(argv[1], "rb");
    unsigned w = 0, h = 0, maxval = 0;
    if (in == nullptr || fscanf(in, "P6 %u %u %u", &w, &h, &maxval) != 3 || maxval != 255 || w < 2 || h < 2) {
        fputs("source is not an 8-bit PPM\n", stderr);
        return 1;
    }
    fgetc(in);
    std::vector<uint8_t> src(size_t(w) * h * 3);
    if (fread(src.data(), 1, src.size(), in) != src.size()) {
        fputs("source is truncated\n", stderr);
        return 1;
    }
    fclose(in);

    const unsigned factor = unsigned(atoi(argv[2]));
    const unsigned ow = w * factor, oh = h * factor;
    std::vector<uint8_t> dst(size_t(ow) * oh * 3);
    uint32_t noise = 12345;
    for (unsigned y = 0; y < oh; y++) {
        // Source coordinates in 1/factor steps, clamped at the last row/column.
        unsigned sy = y / factor, fy = y % factor;
        unsigned sy1 = sy + 1 < h ? sy + 1 : sy;
        for (unsigned x = 0; x < ow; x++) {
            unsigned sx = x / factor, fx = x % factor;
            unsigned sx1 = sx + 1 < w ? sx + 1 : sx;
            for (unsigned c = 0; c < 3; c++) {
                auto at = [&](unsigned xx, unsigned yy) { return int(src[(size_t(yy) * w + xx) * 3 + c]); };
                int top = at(sx, sy) * int(factor - fx) + at(sx1, sy) * int(fx);
                int bottom = at(sx, sy1) * int(factor - fx) + at(sx1, sy1) * int(fx);
                int value = (top * int(factor - fy) + bottom * int(fy)) / int(factor * factor);
                noise = noise * 1664525u + 1013904223u;
                value += int(noise >> 30) - 1;  // -1, 0, 1 or 2
                dst[(size_t(y) * ow + x) * 3 + c] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    FILE* out = fopen(argv[3], "wb");
    if (out == nullptr || fprintf(out, "P6\n%u %u\n255\n", ow, oh) < 0 ||
        fwrite(dst.data(), 1, dst.size(), out) != dst.size() || fclose(out) != 0) {
        fputs("cant write output\n", stderr);
        return 1;
    }
    return 0;
}
