// cm_throughput IMAGE.ppm...: for each image, encodes and decodes it with the
// CM model on the AVX2 and on the portable kernels, side by side, and prints
// throughput in MB of PPM per second, peak resident memory of each run and the
// AVX2/portable speed ratio. Each run is a child process, so its peak memory
// is its own. Options: --avx2-only skips the portable runs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arith.h"
#include "code_image.h"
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
    uint64_t fileBytes = 0;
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
        img.fileBytes = uint64_t(ftell(in));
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

struct RunResult {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Runs one direction in a child process. Its time is the CPU time the child
// used (model set-up included), which other load on a shared machine disturbs
// far less than wall time.
RunResult runChild(const Image& img, const char* path, bool decode, KernelPath kernels) {
    RunResult r;
    const pid_t pid = fork();
    if (pid == 0) {
        limitKernelPath(kernels);
        const bool ok = decode ? decodeAndCheck(img, path) : encodeTo(img, path);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    r.peakKiB = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bool portableRuns = true;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--avx2-only") == 0)
            portableRuns = false;
        else
            paths.push_back(argv[i]);
    }
    if (paths.empty()) {
        fputs("usage: cm_throughput [--avx2-only] IMAGE.ppm...\n", stderr);
        return 2;
    }
    if (activeKernelPath() != KernelPath::AVX2)
        fputs("note: no AVX2 on this processor; both columns use the portable kernels\n", stderr);
    const std::string tmp = "/tmp/cm_throughput_" + std::to_string(getpid()) + ".cm";
    printf("%-28s %9s %9s %9s %9s %9s %9s %9s\n", "image", "PPM MB", "enc MB/s", "dec MB/s", "enc MiB",
           "dec MiB", "enc x", "dec x");
    int failures = 0;
    for (const char* path : paths) {
        Image img;
        if (!loadPpm(path, img)) {
            fprintf(stderr, "%s: not an accepted PPM image\n", path);
            failures++;
            continue;
        }
        const double mb = double(img.fileBytes) / 1e6;
        const RunResult enc = runChild(img, tmp.c_str(), false, KernelPath::AVX2);
        const RunResult dec = runChild(img, tmp.c_str(), true, KernelPath::AVX2);
        RunResult encPortable, decPortable;
        if (portableRuns) {
            encPortable = runChild(img, tmp.c_str(), false, KernelPath::PORTABLE);
            decPortable = runChild(img, tmp.c_str(), true, KernelPath::PORTABLE);
        }
        const bool ok = enc.ok && dec.ok && (!portableRuns || (encPortable.ok && decPortable.ok));
        if (!ok) failures++;
        const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
        printf("%-28.28s %9.3f %9.3f %9.3f %9.1f %9.1f", name, mb, mb / enc.seconds, mb / dec.seconds,
               enc.peakKiB / 1024.0, dec.peakKiB / 1024.0);
        if (portableRuns)
            printf(" %9.2f %9.2f", encPortable.seconds / enc.seconds, decPortable.seconds / dec.seconds);
        else
            printf(" %9s %9s", "-", "-");
        printf("%s\n", ok ? "" : "  FAILED (round trip or run)");
        fflush(stdout);
    }
    unlink(tmp.c_str());
    puts("MB/s: MB (10^6 bytes) of PPM file per second of CPU time (user + system), model set-up included.");
    puts("MiB: peak resident memory of the run. x: portable-kernel time / AVX2 time.");
    return failures ? 1 : 0;
}
