// cm_kernel_path [--path P] enc IMAGE.ppm OUT.cm
// cm_kernel_path [--path P] dec IN.cm IMAGE.ppm
// cm_kernel_path --paths
// One CM encode or decode of an image with the model's mixer kernels limited
// to the path P (portable, vec128, avx2 or avx512; default the best the
// processor has): enc writes the container, dec decodes one and checks it
// against the image. --paths lists the paths this processor has, best first.
// Each call is one measured run: bench/cm/compare_builds.py --paths runs it
// for several paths, interleaved, and takes time and peak memory from the
// process. It uses the public API and its experimental section only.
#include <cstdio>
#include <cstring>
#include <vector>

#define PPMC_EXPERIMENTAL
#include "kernel_path_args.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

// The public calls name the paths, so a path is its name.
constexpr KernelPathName<const char*> PATH_NAMES[] = {
    {"avx512", "avx512"}, {"avx2", "avx2"}, {"vec128", "vec128"}, {"portable", "portable"}};

void limitPath(const char* highest) { ppmc_cm_limit_kernel_path(highest); }

bool readWhole(const char* path, std::vector<uint8_t>& bytes) {
    FILE* in = fopen(path, "rb");
    if (!in) return false;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !ferror(in);
    fclose(in);
    return ok;
}

bool encodeTo(const uint8_t* pixels, const ppmc_ppm_header& image, const char* path) {
    uint8_t* container = nullptr;
    size_t size = 0;
    if (ppmc_cm_encode_image(pixels, 0, image.width, image.height, &container, &size) != PPMC_OK)
        return false;
    FILE* out = fopen(path, "wb");
    bool ok = out && fwrite(container, 1, size, out) == size;
    ppmc_free(container);
    return out && fclose(out) == 0 && ok;
}

bool decodeAndCheck(const uint8_t* pixels, const ppmc_ppm_header& image, const char* path) {
    std::vector<uint8_t> container;
    if (!readWhole(path, container)) return false;
    ppmc_content content;
    if (ppmc_cm_decode(container.data(), container.size(), 0, 0, &content) != PPMC_OK) return false;
    const bool same = content.kind == PPMC_KIND_IMAGE && content.width == image.width &&
                      content.height == image.height && memcmp(content.data, pixels, content.size) == 0;
    ppmc_free(content.data);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: cm_kernel_path [--path portable|vec128|avx2|avx512] enc IMAGE.ppm OUT.cm\n"
        "       cm_kernel_path [--path portable|vec128|avx2|avx512] dec IN.cm IMAGE.ppm\n"
        "       cm_kernel_path --paths\n";
    KernelPathRun run;
    const int status =
        readKernelPathArgs(argc, argv, PATH_NAMES, {limitPath, ppmc_cm_kernel_path}, usage, &run);
    if (status >= 0) return status;
    std::vector<uint8_t> file;
    ppmc_ppm_header image{};
    const ppmc_status read =
        readWhole(run.image, file) ? ppmc_ppm_info(file.data(), file.size(), &image) : PPMC_INVALID_ARGUMENT;
    if (read != PPMC_OK) {
        fprintf(stderr, "%s: not an accepted PPM image (%s)\n", run.image, ppmc_status_text(read));
        return 1;
    }
    const uint8_t* pixels = file.data() + image.pixel_offset;
    if (run.encode ? encodeTo(pixels, image, run.coded) : decodeAndCheck(pixels, image, run.coded)) return 0;
    fprintf(stderr, "%s: %s\n", run.coded, run.encode ? "cannot be written" : "does not decode to the image");
    return 1;
}
