// cm_throughput [--paths LIST] [--runs N] IMAGE.ppm...: for each image,
// encodes and decodes it with the CM model on each kernel path, side by side,
// and prints throughput in MB of PPM per second (the median of N runs, the
// runs of all paths interleaved so that drift in the machine's speed affects
// them alike), peak resident memory and the speed relative to the first path.
// LIST is a comma-separated choice of portable, vec128, avx2 and avx512 (default: all
// that the processor has, best first). Each run is a child process, so its
// peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// One loaded PPM; fileBytes is the file's size through the last pixel byte, header included, and
// is what the MB/s figures divide.
struct Image {
    std::vector<uint8_t> pixels;  // channel-swapped, as the coder sees them
    uint32_t width = 0, height = 0;
    uint64_t fileBytes = 0;
};

// Reads a decimal number and consumes the one byte that ends it, so only a single separator may
// follow each number: from "640 480\n" it returns 640, then 480. No digits gives 0, which loadPpm
// rejects.
uint64_t readNumber(FILE* in) {
    uint64_t v = 0;
    for (int c; (c = fgetc(in)) != EOF && (c & 0xF0) == 0x30;) v = v * 10 + uint64_t(c & 0x0F);
    return v;
}

bool loadPpm(const char* path, Image& img) {
    FILE* in = fopen(path, "rb");
    if (!in) return false;
    char magic[3];
    // Accepts only the exact layout P6, newline, width, one separator, height, one separator, 255,
    // newline; comments, extra whitespace or another maxval make it fail.
    bool ok = fread(magic, 1, 3, in) == 3 && memcmp(magic, "P6\n", 3) == 0;
    if (ok) {
        img.width = uint32_t(readNumber(in));
        img.height = uint32_t(readNumber(in));
        char maxval[4];
        ok = img.width && img.height && fread(maxval, 1, 4, in) == 4 && memcmp(maxval, "255\n", 4) == 0;
    }
    if (ok) {
        // Three bytes per pixel, with the product taken in 64 bits so large dimensions do not
        // wrap.
        img.pixels.resize(uint64_t(img.width) * 3 * img.height);
        ok = fread(img.pixels.data(), 1, img.pixels.size(), in) == img.pixels.size();
        img.fileBytes = uint64_t(ftell(in));
    }
    fclose(in);
    // Swaps the second and third byte of each pixel, so RGB becomes RBG; decodeAndCheck compares
    // against these swapped bytes, so both directions see the same order.
    for (uint64_t i = 0; ok && i < img.pixels.size(); i += 3) std::swap(img.pixels[i + 1], img.pixels[i + 2]);
    return ok;
}

// Codes the whole image into memory, then writes the stream to the file in one call; false when
// the model, encoder, flush or write fails.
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

// Decodes into a buffer sized from the loaded image and compares it with the channel-swapped
// pixels, so the container must come from this same image.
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
    // The child sets its own kernel limit and leaves with _exit, so it never returns into main's
    // loop and never flushes a copy of stdout's still-buffered table header.
    const pid_t pid = fork();
    if (pid == 0) {
        limitKernelPath(kernels);
        const bool ok = decode ? decodeAndCheck(img, path) : encodeTo(img, path);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    // A failed fork or wait returns zero time with ok false.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // Peak resident set of the child alone; main divides it by 1024 for the MiB columns.
    r.peakKiB = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

struct PathName {
    KernelPath path;
    const char* name;
};
// Best first: the default path list keeps this order, so the relative speed columns compare
// against the best path.
constexpr PathName PATH_NAMES[] = {{KernelPath::AVX512, "avx512"},
                                   {KernelPath::AVX2, "avx2"},
                                   {KernelPath::VEC128, "vec128"},
                                   {KernelPath::PORTABLE, "portable"}};

// The path that limitKernelPath(path) gives on this processor.
KernelPath effectivePath(KernelPath path) {
    limitKernelPath(path);
    const KernelPath active = activeKernelPath();
    limitKernelPath(KernelPath::AVX512);
    return active;
}

// Splits LIST on commas and looks each word up in PATH_NAMES: "avx2,portable" gives two entries,
// while an unknown or empty word, as in "avx2,,portable", fails. A trailing comma just ends the
// list.
bool parsePaths(const char* list, std::vector<PathName>& paths) {
    std::string rest = list;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string word = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const PathName* found = nullptr;
        for (const PathName& p : PATH_NAMES)
            if (word == p.name) found = &p;
        if (!found) return false;
        paths.push_back(*found);
    }
    return !paths.empty();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Even counts average the middle pair: {3, 1, 4, 2} sorts to {1, 2, 3, 4} and gives 2.5.
    // Callers pass at least one value, since runs is at least 1.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<PathName> paths;
    int runs = 1;
    std::vector<const char*> images;
    bool usage = false;
    for (int i = 1; i < argc; i++) {
        // A flag without its value falls through to the dash test and sets usage; a --runs value
        // that atoi reads below 1, a non-number giving 0, does too.
        if (strcmp(argv[i], "--paths") == 0 && i + 1 < argc)
            usage |= !parsePaths(argv[++i], paths);
        else if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            usage |= (runs = atoi(argv[++i])) < 1;
        else if (argv[i][0] == '-')
            usage = true;
        else
            images.push_back(argv[i]);
    }
    if (usage || images.empty()) {
        fputs("usage: cm_throughput [--paths portable,vec128,avx2,avx512] [--runs N] IMAGE.ppm...\n", stderr);
        return 2;
    }
    // By default every path the processor really has, found by checking that limiting to it leaves
    // it active.
    if (paths.empty()) {
        for (const PathName& p : PATH_NAMES)
            if (effectivePath(p.path) == p.path) paths.push_back(p);
    }
    // A named path the processor would fall back from is refused rather than timed under the wrong
    // label.
    for (const PathName& p : paths)
        if (effectivePath(p.path) != p.path) {
            fprintf(stderr, "this processor lacks the %s path\n", p.name);
            return 2;
        }
    // The process id keeps concurrent runs from sharing container files.
    const std::string tmp = "/tmp/cm_throughput_" + std::to_string(getpid());
    printf("%-24s %-8s %8s %9s %9s %8s %8s %7s %7s\n", "image", "path", "PPM MB", "enc MB/s", "dec MB/s",
           "enc MiB", "dec MiB", "enc x", "dec x");
    int failures = 0;
    for (const char* path : images) {
        Image img;
        if (!loadPpm(path, img)) {
            fprintf(stderr, "%s: not an accepted PPM image\n", path);
            failures++;
            continue;
        }
        const size_t n = paths.size();
        std::vector<std::vector<double>> encSeconds(n), decSeconds(n);
        std::vector<long> encPeak(n), decPeak(n);
        bool ok = true;
        // Runs are the outer loop, so each round times every path once before the next, and each
        // decode reads the container that its path's encode has just written.
        for (int r = 0; r < runs; r++) {
            for (size_t i = 0; i < n; i++) {
                const std::string packed = tmp + "_" + paths[i].name + ".cm";
                const RunResult enc = runChild(img, packed.c_str(), false, paths[i].path);
                const RunResult dec = runChild(img, packed.c_str(), true, paths[i].path);
                ok = ok && enc.ok && dec.ok;
                encSeconds[i].push_back(enc.seconds);
                decSeconds[i].push_back(dec.seconds);
                // Peak memory is the largest over the runs, not a median.
                encPeak[i] = std::max(encPeak[i], enc.peakKiB);
                decPeak[i] = std::max(decPeak[i], dec.peakKiB);
            }
        }
        // Every path must write the same container.
        std::vector<uint8_t> first;
        // Reads back and deletes each path's container; an empty or unreadable one, or one
        // differing from the first path's, marks the image failed.
        for (size_t i = 0; i < n; i++) {
            const std::string packed = tmp + "_" + paths[i].name + ".cm";
            FILE* f = fopen(packed.c_str(), "rb");
            std::vector<uint8_t> bytes;
            for (int c; f && (c = fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
            if (f) fclose(f);
            unlink(packed.c_str());
            if (i == 0) first = bytes;
            ok = ok && !bytes.empty() && bytes == first;
        }
        if (!ok) failures++;
        // The file name without its directory, for the table.
        const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
        const double mb = double(img.fileBytes) / 1e6;
        // The first path is the baseline: x is its median time over this path's, so 2.00 means
        // this path takes half the time.
        const double enc0 = median(encSeconds[0]), dec0 = median(decSeconds[0]);
        for (size_t i = 0; i < n; i++) {
            const double enc = median(encSeconds[i]), dec = median(decSeconds[i]);
            printf("%-24.24s %-8s %8.3f %9.3f %9.3f %8.1f %8.1f %7.2f %7.2f%s\n", name, paths[i].name, mb,
                   mb / enc, mb / dec, encPeak[i] / 1024.0, decPeak[i] / 1024.0, enc0 / enc, dec0 / dec,
                   ok ? "" : "  FAILED (round trip, run or differing containers)");
        }
        fflush(stdout);
    }
    puts("MB/s: MB (10^6 bytes) of PPM file per second of CPU time (user + system), model set-up included,");
    puts("median of the runs. MiB: peak resident memory. x: time on the first path / time on this path.");
    return failures ? 1 : 0;
}
