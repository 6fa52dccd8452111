// cm_kernel_path [--path P] enc IMAGE.ppm OUT.cm
// cm_kernel_path [--path P] dec IN.cm IMAGE.ppm
// cm_kernel_path --paths
// One encode or decode of an image with the CM model limited to the kernel
// path P (portable, vec128, avx2 or avx512; default the best the processor has):
// enc writes the model's stream, dec decodes one and checks it against the
// image. --paths lists the paths this processor has, best first. Each call
// is one measured run: bench/cm/compare_builds.py --paths runs it for several
// paths, interleaved, and takes time and peak memory from the process.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arith.h"
#include "code_image.h"
#include "kernel_path_args.h"
#include "kernel_select.h"
#include "model.h"

using arith::ArithDecoder;
using arith::ArithEncoder;
using cm::activeKernelPath;
using cm::codeImage;
using cm::initModel;
using cm::KernelPath;
using cm::limitKernelPath;
using cm::Model;

namespace {

struct Image {
    std::vector<uint8_t> pixels;  // channel-swapped, as the coder sees them
    uint32_t width = 0, height = 0;
};

uint64_t readNumber(FILE* in) {
    uint64_t v = 0;
    for (int c; (c = fgetc(in)) != EOF && (c & 0xF0) == 0x30;) v = v * 10 + uint64_t(c & 0x0F);
    return v;
}

bool loadPpm(const char* path, Image& img) {
    FILE* in = fopen(path, "rb");
    if (!in) return false;
    char magic[3];
    bool ok = fread(magic, 1, 3, in) == 3 && memcmp(magic, "P6\n", 3) == 0;
    if (ok) {
        img.width = uint32_t(readNumber(in));
        img.height = uint32_t(readNumber(in));
        char maxval[4];
        ok = img.width && img.height && fread(maxval, 1, 4, in) == 4 && memcmp(maxval, "255\n", 4) == 0;
    }
    if (ok) {
        img.pixels.resize(uint64_t(img.width) * 3 * img.height);
        ok = fread(img.pixels.data(), 1, img.pixels.size(), in) == img.pixels.size();
    }
    fclose(in);
    for (uint64_t i = 0; ok && i < img.pixels.size(); i += 3) std::swap(img.pixels[i + 1], img.pixels[i + 2]);
    return ok;
}

bool encodeTo(const Image& img, const char* path) {
    Model model;
    ArithEncoder enc;
    FILE* out = fopen(path, "wb");
    if (!out || !initModel(model) || !startEncoder(enc, &model, nullptr, 0)) return false;
    codeImage(enc, img.pixels.data(), img.width, img.height);
    bool ok = flushEncoder(enc);
    size_t size = 0;
    uint8_t* stream = takeEncoderOutput(enc, size);
    ok = ok && fwrite(stream, 1, size, out) == size;
    free(stream);
    return fclose(out) == 0 && ok;
}

bool decodeAndCheck(const Image& img, const char* path) {
    Model model;
    ArithDecoder dec;
    FILE* in = fopen(path, "rb");
    if (!in || !initModel(model)) return false;
    std::vector<uint8_t> stream;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;)
        stream.insert(stream.end(), chunk, chunk + n);
    fclose(in);
    std::vector<uint8_t> pixels(img.pixels.size());
    startDecoder(dec, stream.data(), stream.size(), &model);
    codeImage(dec, pixels.data(), img.width, img.height);
    return pixels == img.pixels;
}

constexpr KernelPathName<KernelPath> PATH_NAMES[] = {{KernelPath::AVX512, "avx512"},
                                                     {KernelPath::AVX2, "avx2"},
                                                     {KernelPath::VEC128, "vec128"},
                                                     {KernelPath::PORTABLE, "portable"}};

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: cm_kernel_path [--path portable|vec128|avx2|avx512] enc IMAGE.ppm OUT.cm\n"
        "       cm_kernel_path [--path portable|vec128|avx2|avx512] dec IN.cm IMAGE.ppm\n"
        "       cm_kernel_path --paths\n";
    KernelPathRun run;
    const int status =
        readKernelPathArgs(argc, argv, PATH_NAMES, {limitKernelPath, activeKernelPath}, usage, &run);
    if (status >= 0) return status;
    Image img;
    if (!loadPpm(run.image, img)) {
        fprintf(stderr, "%s: not an accepted PPM image\n", run.image);
        return 1;
    }
    if (run.encode ? encodeTo(img, run.coded) : decodeAndCheck(img, run.coded)) return 0;
    fprintf(stderr, "%s: %s\n", run.coded, run.encode ? "cannot be written" : "does not decode to the image");
    return 1;
}
