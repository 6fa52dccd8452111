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
#include "ppmcodecs/ppmcodecs.h"

namespace {

const char* const PATHS[] = {"avx512", "avx2", "vec128", "portable"};

bool readWhole(const char* path, std::vector<uint8_t>& bytes) {
    FILE* in = fopen(path, "rb");
    if (!in) return false;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !ferror(in);
    fclose(in);
    return ok;
}

// The path that a limit at `path` gives on this processor.
const char* effectivePath(const char* path) {
    ppmc_cm_limit_kernel_path(path);
    const char* active = ppmc_cm_kernel_path();
    ppmc_cm_limit_kernel_path(PATHS[0]);
    return active;
}

bool known(const char* word) {
    for (const char* path : PATHS)
        if (strcmp(word, path) == 0) return true;
    return false;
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
    if (argc == 2 && strcmp(argv[1], "--paths") == 0) {
        for (const char* path : PATHS)
            if (strcmp(effectivePath(path), path) == 0) puts(path);
        return 0;
    }
    int arg = 1;
    if (argc == 6 && strcmp(argv[1], "--path") == 0) {
        const char* path = argv[2];
        if (!known(path)) {
            fputs(usage, stderr);
            return 2;
        }
        if (strcmp(effectivePath(path), path) != 0) {
            fprintf(stderr, "this processor lacks the %s path\n", path);
            return 2;
        }
        ppmc_cm_limit_kernel_path(path);
        arg = 3;
    }
    const bool encode = argc - arg == 3 && strcmp(argv[arg], "enc") == 0;
    const bool decode = argc - arg == 3 && strcmp(argv[arg], "dec") == 0;
    if (!encode && !decode) {
        fputs(usage, stderr);
        return 2;
    }
    const char* imagePath = argv[encode ? arg + 1 : arg + 2];
    const char* containerPath = argv[encode ? arg + 2 : arg + 1];
    std::vector<uint8_t> file;
    ppmc_ppm_header image{};
    const ppmc_status read =
        readWhole(imagePath, file) ? ppmc_ppm_info(file.data(), file.size(), &image) : PPMC_INVALID_ARGUMENT;
    if (read != PPMC_OK) {
        fprintf(stderr, "%s: not an accepted PPM image (%s)\n", imagePath, ppmc_status_text(read));
        return 1;
    }
    const uint8_t* pixels = file.data() + image.pixel_offset;
    if (encode ? encodeTo(pixels, image, containerPath) : decodeAndCheck(pixels, image, containerPath))
        return 0;
    fprintf(stderr, "%s: %s\n", containerPath, encode ? "cannot be written" : "does not decode to the image");
    return 1;
}
