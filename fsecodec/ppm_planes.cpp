/*
 * Moves 8-bit P6 pixels between a file and three 16-bit planes, up to 65536 pixels at a time
 * through the scratch transfer block. read_ppm_planes checks the header, then the size, and only
 * then allocates and reads, turning any failure into the pass-through form. Splitting and joining
 * each run an AVX2 kernel over whole 16-pixel groups, then a portable loop from where it stopped.
 * The planes share one allocation, freed through plane 0.
 */
#include "ppm_planes.h"

#include <immintrin.h>

#include <cstdlib>

#include "big_buffer.h"
#include "kernel_path.h"
#include "report.h"
#include "scratch.h"
#include "stream_io.h"

namespace fsecodec {

namespace {

// Pixels travel through a small block so the file is read and written in
// large pieces without a whole-image byte buffer.
constexpr size_t PIXELS_PER_BLOCK = TRANSFER_BLOCK_BYTES / 3;

// Consumes up to three bytes and stops at the first mismatch, so a file beginning "P3" or "P6\r"
// fails.
bool headerStartsPpm(FILE* in) { return fgetc(in) == 'P' && fgetc(in) == '6' && fgetc(in) == '\n'; }

bool fitsContainer(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return false;
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) return false;
    // Each side may fit while the product does not: 46341 x 46341 = 2147488281 exceeds 2^31 - 1,
    // while 46340 x 46340 = 2147395600 passes.
    return uint64_t(width) * height <= MAX_IMAGE_SAMPLES;
}

void splitPixelsPortable(const uint8_t* rgb, size_t from, size_t count, uint16_t* r, uint16_t* g,
                         uint16_t* b) {
    // Starts at from so it can finish what the AVX2 kernel left; each byte is zero-extended into
    // its sample.
    for (size_t i = from; i < count; i++) {
        r[i] = rgb[3 * i];
        g[i] = rgb[3 * i + 1];
        b[i] = rgb[3 * i + 2];
    }
}

void joinPixelsPortable(const uint16_t* r, const uint16_t* g, const uint16_t* b, size_t from, size_t count,
                        uint8_t* rgb) {
    for (size_t i = from; i < count; i++) {
        rgb[3 * i] = uint8_t(r[i]);
        rgb[3 * i + 1] = uint8_t(g[i]);
        rgb[3 * i + 2] = uint8_t(b[i]);
    }
}

// Byte shuffles between 16 interleaved pixels (three 16-byte blocks) and
// 16 bytes of one channel. SPLIT[c][k] picks channel c's bytes from block k
// (-1 gives zero), so the three picks OR together; JOIN[c][k] places channel
// c's bytes into block k.
alignas(16) const int8_t SPLIT[3][3][16] = {
    {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}},
    {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}},
    {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}},
};
alignas(16) const int8_t JOIN[3][3][16] = {
    {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
     {-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
     {-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1}},
    {{-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
     {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
     {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1}},
    {{-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1},
     {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1},
     {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}},
};

// An aligned load is allowed here: every table row is 16 bytes inside an alignas(16) array, so
// each row starts on a 16-byte boundary.
__attribute__((target("avx2"))) inline __m128i shuffleMask(const int8_t* m) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

__attribute__((target("avx2"))) size_t splitPixelsAvx2(const uint8_t* rgb, size_t count, uint16_t* r,
                                                       uint16_t* g, uint16_t* b) {
    uint16_t* out[3] = {r, g, b};
    size_t i = 0;
    // Each step takes 16 pixels, exactly 48 input bytes, so it never reads past 3 * count; the
    // returned multiple of 16 is where the portable loop resumes.
    for (; i + 16 <= count; i += 16) {
        __m128i block[3];
        for (int k = 0; k < 3; k++)
            block[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i + 16 * k));
        for (int c = 0; c < 3; c++) {
            // The zeroed bytes let the three shuffles combine with OR; the 16 channel bytes are
            // then widened to 16 samples and stored as 32 bytes.
            __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(block[0], shuffleMask(SPLIT[c][0])),
                                                      _mm_shuffle_epi8(block[1], shuffleMask(SPLIT[c][1]))),
                                         _mm_shuffle_epi8(block[2], shuffleMask(SPLIT[c][2])));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c] + i), _mm256_cvtepu8_epi16(bytes));
        }
    }
    return i;
}

__attribute__((target("avx2"))) size_t joinPixelsAvx2(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                                      size_t count, uint8_t* rgb) {
    const uint16_t* in[3] = {r, g, b};
    const __m256i lowMask = _mm256_set1_epi16(0xFF);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i bytes[3];
        for (int c = 0; c < 3; c++) {
            // Masking to the low byte first keeps the unsigned-saturating pack from clamping.
            // Without it, 0x0123 would become 255 instead of 0x23, unlike the portable loop.
            __m256i samples =
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[c] + i)), lowMask);
            bytes[c] =
                _mm_packus_epi16(_mm256_castsi256_si128(samples), _mm256_extracti128_si256(samples, 1));
        }
        for (int k = 0; k < 3; k++) {
            __m128i block = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bytes[0], shuffleMask(JOIN[0][k])),
                                                      _mm_shuffle_epi8(bytes[1], shuffleMask(JOIN[1][k]))),
                                         _mm_shuffle_epi8(bytes[2], shuffleMask(JOIN[2][k])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * i + 16 * k), block);
        }
    }
    return i;
}

void splitPixels(const uint8_t* rgb, size_t count, uint16_t* r, uint16_t* g, uint16_t* b) {
    // The kernel may cover nothing (fewer than 16 pixels, or no AVX2 path); the portable loop then
    // does them all.
    size_t done = activeKernelPath() == KernelPath::AVX2 ? splitPixelsAvx2(rgb, count, r, g, b) : 0;
    splitPixelsPortable(rgb, done, count, r, g, b);
}

void joinPixels(const uint16_t* r, const uint16_t* g, const uint16_t* b, size_t count, uint8_t* rgb) {
    size_t done = activeKernelPath() == KernelPath::AVX2 ? joinPixelsAvx2(r, g, b, count, rgb) : 0;
    joinPixelsPortable(r, g, b, done, count, rgb);
}

bool readPixels(FILE* in, PlaneImage* image) {
    uint8_t* block = scratch().transfer;
    uint64_t total = planeSamples(*image);
    for (uint64_t done = 0; done < total;) {
        // At most 65536 pixels per read: 100000 pixels go as 65536, then 34464.
        size_t count = total - done < PIXELS_PER_BLOCK ? size_t(total - done) : PIXELS_PER_BLOCK;
        // fread counts 3-byte items, so a short file fails here and readPixels returns false.
        if (fread(block, 3, count, in) != count) return false;
        splitPixels(block, count, image->plane[0] + done, image->plane[1] + done, image->plane[2] + done);
        done += count;
    }
    return true;
}

PlaneImage passThrough(FILE* in, FILE* out, PlaneImage* image) {
    // Any planes are released before the copy; the empty image returned tells the caller the run
    // is finished.
    freePlanes(image);
    writePassThrough(in, out);
    return PlaneImage{};
}

}  // namespace

// The three planes share one buffer: fresh memory is paid for in whole huge
// pages, so one rounded block costs less than three.
bool allocPlanes(PlaneImage* image) {
    size_t samples = size_t(planeSamples(*image));
    uint16_t* all = static_cast<uint16_t*>(bigBufferAlloc(3 * samples * sizeof(uint16_t)));
    // Plane p starts p * samples into the block; on failure all three are null, never a mix.
    for (int p = 0; p < 3; p++) image->plane[p] = all == nullptr ? nullptr : all + p * samples;
    return all != nullptr;
}

void freePlanes(PlaneImage* image) {
    // plane[0] is the start of the block, so one free releases all three planes; the pointers are
    // nulled so none is used afterwards.
    bigBufferFree(image->plane[0]);
    for (int p = 0; p < 3; p++) image->plane[p] = nullptr;
}

PlaneImage read_ppm_planes(FILE* in, FILE* out) {
    PlaneImage image{};
    if (!headerStartsPpm(in)) return passThrough(in, out, &image);
    // fscanf skips whitespace but not '#' comment lines, so a header with a comment fails here and
    // passes through.
    if (fscanf(in, "%u%u", &image.width, &image.height) != 2) return passThrough(in, out, &image);
    if (fscanf(in, "%u", &image.maxval) != 1) return passThrough(in, out, &image);
    // The single whitespace byte that ends the header.
    fgetc(in);
    // Other maximum values would need two bytes per sample; an empty or
    // oversized image has nothing the container can hold. Such files travel
    // unchanged rather than being lost.
    if (image.maxval != 255 || !fitsContainer(image.width, image.height)) return passThrough(in, out, &image);
    // Allocation comes only after the size checks, so a false header cannot ask for a huge block.
    // A short pixel read also falls back to pass-through, which frees the planes.
    if (!allocPlanes(&image) || !readPixels(in, &image)) return passThrough(in, out, &image);
    return image;
}

void write_ppm_planes(FILE* out, const PlaneImage& image) {
    if (fprintf(out, "P6\n%u %u\n255\n", image.width, image.height) < 0) report_and_exit(WRITE_FAILED);
    uint8_t* block = scratch().transfer;
    uint64_t total = planeSamples(image);
    // Pixels are split into blocks as in reading: each block is joined into the transfer block,
    // then written as 3 * count bytes.
    for (uint64_t done = 0; done < total;) {
        size_t count = total - done < PIXELS_PER_BLOCK ? size_t(total - done) : PIXELS_PER_BLOCK;
        joinPixels(image.plane[0] + done, image.plane[1] + done, image.plane[2] + done, count, block);
        writeBytes(out, block, 3 * count);
        done += count;
    }
}

}  // namespace fsecodec
