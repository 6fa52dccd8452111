// Reusable fsecodec coders against one-shot calls: ROUNDS consecutive
// codings of one PPM file through one coder (made and freed inside the
// timing) against ROUNDS one-shot calls, on 1 and 2 threads, both ways.
// Variants are interleaved run by run, so drift in the machine's speed
// touches them alike; reported are the medians over the runs of the wall
// and processor time per coding, MB/s of PPM, and the ratios between the
// variants. Every variant must give the same bytes.
// Usage: fsecodec_coder_reuse IMAGE.ppm [ROUNDS [RUNS]]  (defaults 20 and 5)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ppmcodecs/ppmcodecs.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool readFile(const char* path, Bytes* bytes) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t chunk[1 << 16];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes->insert(bytes->end(), chunk, chunk + got);
    fclose(file);
    return true;
}

double processorSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

[[noreturn]] void fail(const char* what, ppmc_status status) {
    fprintf(stderr, "%s: %s\n", what, ppmc_status_text(status));
    exit(1);
}

// The output of one coding, kept only to compare the variants.
void keep(Bytes* last, uint8_t* out, size_t size) {
    last->assign(out, out + size);
    ppmc_free(out);
}

struct Variant {
    const char* direction;  // "encode" or "decode"
    unsigned threads;
    bool reuse;
    std::vector<double> wall;  // seconds per coding, one entry per run
    std::vector<double> cpu;
    Bytes last;
};

// ROUNDS codings of `input` as the variant says.
void run(Variant* v, const Bytes& input, int rounds) {
    const bool encode = v->direction[0] == 'e';
    uint8_t* out = nullptr;
    size_t size = 0;
    ppmc_status status = PPMC_OK;
    const double cpuStart = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!v->reuse) {
        for (int r = 0; r < rounds && status == PPMC_OK; r++) {
            status = encode ? ppmc_fse_encode_file(input.data(), input.size(), 0, v->threads, &out, &size)
                            : ppmc_fse_decode_file(input.data(), input.size(), 0, 0, v->threads, &out, &size);
            if (status == PPMC_OK) keep(&v->last, out, size);
        }
    } else if (encode) {
        ppmc_fse_encoder* encoder = nullptr;
        status = ppmc_fse_encoder_create(v->threads, &encoder);
        for (int r = 0; r < rounds && status == PPMC_OK; r++) {
            status = ppmc_fse_encoder_encode_file(encoder, input.data(), input.size(), 0, &out, &size);
            if (status == PPMC_OK) keep(&v->last, out, size);
        }
        ppmc_fse_encoder_free(encoder);
    } else {
        ppmc_fse_decoder* decoder = nullptr;
        status = ppmc_fse_decoder_create(v->threads, &decoder);
        for (int r = 0; r < rounds && status == PPMC_OK; r++) {
            status = ppmc_fse_decoder_decode_file(decoder, input.data(), input.size(), 0, 0, &out, &size);
            if (status == PPMC_OK) keep(&v->last, out, size);
        }
        ppmc_fse_decoder_free(decoder);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (status != PPMC_OK) fail(v->direction, status);
    v->wall.push_back(wall.count() / rounds);
    v->cpu.push_back((processorSeconds() - cpuStart) / rounds);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median over the runs of a's time over b's.
double medianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size(); i++) ratios.push_back(a[i] / b[i]);
    return median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: fsecodec_coder_reuse IMAGE.ppm [ROUNDS [RUNS]]\n", stderr);
        return 1;
    }
    const int rounds = argc > 2 ? atoi(argv[2]) : 20;
    const int runs = argc > 3 ? atoi(argv[3]) : 5;
    Bytes ppm;
    if (!readFile(argv[1], &ppm) || rounds < 1 || runs < 1) {
        fprintf(stderr, "cannot read %s, or no rounds\n", argv[1]);
        return 1;
    }
    uint8_t* packed = nullptr;
    size_t packedSize = 0;
    ppmc_status status = ppmc_fse_encode_file(ppm.data(), ppm.size(), 0, 1, &packed, &packedSize);
    if (status != PPMC_OK) fail("encode", status);
    const Bytes container(packed, packed + packedSize);
    ppmc_free(packed);

    std::vector<Variant> variants;
    for (const char* direction : {"encode", "decode"})
        for (unsigned threads : {1u, 2u})
            for (bool reuse : {false, true})
                variants.push_back(Variant{direction, threads, reuse, {}, {}, {}});
    for (int r = 0; r < runs; r++) {
        // Alternate which of each pair goes first.
        for (size_t i = 0; i < variants.size(); i++) {
            Variant* v = &variants[r % 2 == 0 ? i : i ^ 1];
            run(v, v->direction[0] == 'e' ? ppm : container, rounds);
        }
    }
    // Each direction's four variants against its first.
    for (size_t i = 0; i < variants.size(); i++)
        if (variants[i].last != variants[i - i % 4].last) {
            fprintf(stderr, "%s: the variants gave different bytes\n", variants[i].direction);
            return 1;
        }

    printf("%s: %zu bytes of PPM, %d codings per run, %d runs (medians)\n", argv[1], ppm.size(), rounds,
           runs);
    printf("%-7s %7s %-8s %9s %9s %8s %13s %13s\n", "", "threads", "calls", "ms/coding", "cpu ms", "MB/s",
           "reuse/1-shot", "2 thr/1 thr");
    for (size_t i = 0; i < variants.size(); i++) {
        const Variant& v = variants[i];
        const double wall = median(v.wall);
        char versus[32] = "";
        char scaling[32] = "";
        if (v.reuse) snprintf(versus, sizeof versus, "%.3f", medianRatio(v.wall, variants[i - 1].wall));
        if (v.threads == 2)
            snprintf(scaling, sizeof scaling, "%.2fx", medianRatio(variants[i - 2].wall, v.wall));
        printf("%-7s %7u %-8s %9.2f %9.2f %8.1f %13s %13s\n", v.direction, v.threads,
               v.reuse ? "coder" : "one-shot", wall * 1e3, median(v.cpu) * 1e3,
               double(ppm.size()) / wall / 1e6, versus, scaling);
    }
    return 0;
}
