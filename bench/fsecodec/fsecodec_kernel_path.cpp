// fsecodec_kernel_path [--path P] enc IMAGE.ppm OUT.fsc
// fsecodec_kernel_path [--path P] dec IN.fsc IMAGE.ppm
// fsecodec_kernel_path --paths
// One fsecodec compression or decompression of a file on one thread with the
// kernels limited to the path P (portable, vec128 or avx2; default the best
// the processor has): enc writes the container, dec decodes one and checks
// it against the image. --paths lists the paths this processor has, best
// first. Each call is one measured run: bench/cm/compare_builds.py --codec fse
// --paths runs it for several paths, interleaved.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec.h"
#include "kernel_path.h"
#include "kernel_path_args.h"

using fsecodec::KernelPath;

namespace {

constexpr KernelPathName<KernelPath> PATH_NAMES[] = {
    {KernelPath::AVX2, "avx2"}, {KernelPath::VEC128, "vec128"}, {KernelPath::PORTABLE, "portable"}};

bool readWhole(const char* path, std::vector<uint8_t>* bytes) {
    FILE* in = fopen(path, "rb");
    if (!in) return false;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes->insert(bytes->end(), chunk, chunk + n);
    return fclose(in) == 0;
}

bool compressTo(const std::vector<uint8_t>& ppm, const char* path) {
    fsecodec::OutputBuffer out{};
    if (fsecodec::isError(fsecodec::compress_file(ppm.data(), ppm.size(), false, 1, &out))) return false;
    FILE* file = fopen(path, "wb");
    bool ok = file && fwrite(out.bytes, 1, out.size, file) == out.size;
    fsecodec::releaseOutput(&out);
    return file && fclose(file) == 0 && ok;
}

bool decompressAndCheck(const std::vector<uint8_t>& ppm, const char* path) {
    std::vector<uint8_t> container;
    if (!readWhole(path, &container)) return false;
    fsecodec::Decoded decoded{};
    if (fsecodec::isError(fsecodec::decompress_file(container.data(), container.size(),
                                                    fsecodec::DecodeLimits{}, fsecodec::ImageOutput::PPM_FILE,
                                                    1, &decoded)))
        return false;
    const bool same =
        decoded.bytes.size == ppm.size() && memcmp(decoded.bytes.bytes, ppm.data(), ppm.size()) == 0;
    fsecodec::releaseOutput(&decoded.bytes);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: fsecodec_kernel_path [--path portable|vec128|avx2] enc IMAGE.ppm OUT.fsc\n"
        "       fsecodec_kernel_path [--path portable|vec128|avx2] dec IN.fsc IMAGE.ppm\n"
        "       fsecodec_kernel_path --paths\n";
    KernelPathRun run;
    const int status = readKernelPathArgs(
        argc, argv, PATH_NAMES, {fsecodec::limitKernelPath, fsecodec::activeKernelPath}, usage, &run);
    if (status >= 0) return status;
    std::vector<uint8_t> ppm;
    if (!readWhole(run.image, &ppm)) {
        fprintf(stderr, "%s: cannot be read\n", run.image);
        return 1;
    }
    if (run.encode ? compressTo(ppm, run.coded) : decompressAndCheck(ppm, run.coded)) return 0;
    fprintf(stderr, "%s: %s\n", run.coded, run.encode ? "cannot be written" : "does not decode to the image");
    return 1;
}
