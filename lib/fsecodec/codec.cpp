#include "codec.h"

#include "chunks.h"
#include "codec_flags.h"
#include "colour.h"
#include "container.h"
#include "huge_pages.h"
#include "parallel.h"
#include "plane_image.h"
#include "ppm_planes.h"
#include "predict.h"
#include "residual_planes.h"

namespace fsecodec {

namespace {

// A call writes its output in the room in front of its planes (see
// layPlanes), or in a buffer of its own when that room is too small. Makes
// a successful call's output the caller's: a coder that keeps its memory
// copies the output out of the room; a coder made for the call hands the
// whole block over, and the planes' huge pages behind the output go back to
// the system.
Code finishOutput(Coder* coder, OutputBuffer* out) {
    if (!out->borrowed) return Code::OK;
    if (coder->keepsMemory) {
        OutputBuffer own{};
        if (!reserveOutput(&own, out->size)) return Code::OUT_OF_MEMORY;
        appendBytes(&own, out->bytes, out->size);
        *out = own;
        return Code::OK;
    }
    platform::releaseLargeTail(coder->planes.bytes, coder->planes.size, out->size);
    out->borrowed = false;
    coder->planes = PlaneBlock{};
    return Code::OK;
}

// Calls fn(first, count) for the image's samples in bands, on the workers.
template <typename Fn>
void forSampleBands(size_t n, Workers workers, const Fn& fn) {
    size_t bands = (n + PARALLEL_BAND_SAMPLES - 1) / PARALLEL_BAND_SAMPLES;
    runTasks(workers, bands, [&](size_t band, unsigned) {
        size_t first = band * PARALLEL_BAND_SAMPLES;
        fn(first, n - first < PARALLEL_BAND_SAMPLES ? n - first : PARALLEL_BAND_SAMPLES);
    });
}

// Where plane p's high bytes pass when it is wide: its own part of the room
// in front of the planes when that holds all three, so that planes done at
// the same time do not share it.
uint8_t* wideScratch(const PlaneImage& image, int p, size_t n, unsigned threads) {
    if (threads <= 1) return image.room >= n ? image.block : nullptr;
    return image.room >= 3 * n ? image.block + p * n : nullptr;
}

// Transforms the planes in place and writes the container into the room in
// front of them; the wide flags are decided here. With threads the colour
// transform runs on bands of samples; prediction, which runs through a
// plane's rows in turn, and the packing run a plane per thread.
Code compressPlanes(PlaneImage* image, bool astro, Workers workers, ChunkScratch* scratch,
                    OutputBuffer* out) {
    const unsigned threads = workers.count;
    CodecFlags flags{};
    flags.astro = astro;
    size_t n = size_t(planeSamples(*image));
    if (threads <= 1) {
        colour_forward(image, astro);
        for (int p = 0; p < 3; p++) predict_plane(image->plane[p], image->width, image->height, astro);
        for (int p = 0; p < 3; p++) flags.wide[p] = zigzag_plane(image->plane[p], n);
        // The room is free until the container is written; the high bytes of
        // a wide plane pass through it when it holds them.
        for (int p = 0; p < 3; p++)
            if (!pack_plane(image->plane[p], n, flags.wide[p], wideScratch(*image, p, n, threads)))
                return Code::OUT_OF_MEMORY;
    } else {
        forSampleBands(n, workers, [&](size_t first, size_t count) {
            uint16_t* const at[3] = {image->plane[0] + first, image->plane[1] + first,
                                     image->plane[2] + first};
            colourForwardSpan(at, count, astro);
        });
        bool packed[3];
        runTasks(workers, 3, [&](size_t p, unsigned) {
            predict_plane(image->plane[p], image->width, image->height, astro);
            flags.wide[p] = zigzag_plane(image->plane[p], n);
            packed[p] =
                pack_plane(image->plane[p], n, flags.wide[p], wideScratch(*image, int(p), n, threads));
        });
        if (!packed[0] || !packed[1] || !packed[2]) return Code::OUT_OF_MEMORY;
    }
    borrowOutput(out, image->block, image->room);
    return write_container(out, *image, flags, workers, scratch);
}

Code compressLoaded(Coder* coder, PlaneImage* image, bool astro, OutputBuffer* out) {
    Code status = compressPlanes(image, astro, workersForImage(planeSamples(*image), coder->workers),
                                 &coder->chunks, out);
    if (!isError(status)) status = finishOutput(coder, out);
    if (isError(status)) releaseOutput(out);
    return status;
}

// Decodes the planes up to the colour transform; the room in front of them
// is free until the image is stored, and serves the unpacking of wide planes
// when it holds them.
Code decompressPlanes(ByteReader* in, PlaneImage* image, const CodecFlags& flags, Workers workers) {
    const unsigned threads = workers.count;
    size_t n = size_t(planeSamples(*image));
    PlaneBytes planes[3];
    for (int p = 0; p < 3; p++)
        planes[p] = PlaneBytes{reinterpret_cast<uint8_t*>(image->plane[p]), planeBytes(*image, flags, p)};
    Code status = readChunkStreams(in, planes, 3, workers);
    if (isError(status)) return status;
    if (threads <= 1) {
        for (int p = 0; p < 3; p++) {
            if (!unpack_plane(image->plane[p], n, flags.wide[p], wideScratch(*image, p, n, threads)))
                return Code::OUT_OF_MEMORY;
            unzigzag_plane(image->plane[p], n);
        }
        for (int p = 0; p < 3; p++)
            unpredict_plane(image->plane[p], image->width, image->height, flags.astro);
        return Code::OK;
    }
    bool unpacked[3];
    runTasks(workers, 3, [&](size_t p, unsigned) {
        unpacked[p] =
            unpack_plane(image->plane[p], n, flags.wide[p], wideScratch(*image, int(p), n, threads));
        if (!unpacked[p]) return;
        unzigzag_plane(image->plane[p], n);
        unpredict_plane(image->plane[p], image->width, image->height, flags.astro);
    });
    return unpacked[0] && unpacked[1] && unpacked[2] ? Code::OK : Code::OUT_OF_MEMORY;
}

size_t imageOutputBytes(const PlaneImage& image, ImageOutput form) {
    size_t pixelBytes = 3 * size_t(planeSamples(image));
    if (form == ImageOutput::PIXELS) return pixelBytes;
    char header[PPM_HEADER_MAX_BYTES];
    return ppmHeader(image.width, image.height, header) + pixelBytes;
}

// Undoes the colour transform and stores the pixels; with threads both run
// on bands of samples, each band's pixels stored while its samples are in
// the cache.
Code storeImage(PlaneImage* image, bool astro, ImageOutput form, Workers workers, OutputBuffer* out) {
    size_t n = size_t(planeSamples(*image));
    if (workers.count <= 1) {
        colour_inverse(image, astro);
        if (form == ImageOutput::PPM_FILE) return write_ppm_planes(out, *image);
        if (!reserveOutput(out, 3 * n)) return Code::OUT_OF_MEMORY;
        storePixels(*image, out->bytes);
        out->size = 3 * n;
        return Code::OK;
    }
    char header[PPM_HEADER_MAX_BYTES];
    size_t headerBytes = form == ImageOutput::PPM_FILE ? ppmHeader(image->width, image->height, header) : 0;
    const uint8_t* before = out->bytes;
    if (!reserveOutput(out, headerBytes + 3 * n)) return Code::OUT_OF_MEMORY;
    // A fresh buffer is faulted in first, as the planes are (see touchPages).
    if (out->bytes != before) touchPages(out->bytes, headerBytes + 3 * n, workers);
    appendBytes(out, header, headerBytes);
    uint8_t* rgb = out->bytes + out->size;
    forSampleBands(n, workers, [&](size_t first, size_t count) {
        uint16_t* const at[3] = {image->plane[0] + first, image->plane[1] + first, image->plane[2] + first};
        colourInverseSpan(at, count, astro);
        storePixelSpan(*image, first, count, rgb);
    });
    out->size += 3 * n;
    return Code::OK;
}

// No writer produces more samples than this; the plane sizes are only safe
// up to it.
bool describesTooMuch(const PlaneImage& image) { return planeSamples(image) > MAX_IMAGE_SAMPLES; }

}  // namespace

bool startCoder(Coder* coder, unsigned threads, bool keepsMemory) {
    *coder = Coder{ONE_THREAD, PlaneBlock{}, ChunkScratch{}, keepsMemory};
    if (threads <= 1) return true;
    coder->workers = Workers{platform::createTaskPool(), threads};
    return coder->workers.pool != nullptr;
}

void endCoder(Coder* coder) {
    platform::freeTaskPool(coder->workers.pool);
    freePlaneBlock(&coder->planes);
    freeChunkScratch(&coder->chunks);
    *coder = Coder{ONE_THREAD, PlaneBlock{}, ChunkScratch{}, false};
}

Code compress_file(Coder* coder, const uint8_t* file, size_t size, bool astro, OutputBuffer* out) {
    PlaneImage image;
    if (read_ppm_planes(file, size, containerRoom, &coder->planes, &image, coder->workers) ==
        PpmForm::PASS_THROUGH)
        return writePassThrough(out, file, size);
    return compressLoaded(coder, &image, astro, out);
}

Code compressImage(Coder* coder, const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height,
                   bool astro, OutputBuffer* out) {
    PlaneImage image{width, height, 255, {}, nullptr, 0};
    if (!loadPlanes(pixels, stride, containerRoom(planeSamples(image)), &coder->planes, &image,
                    coder->workers))
        return Code::OUT_OF_MEMORY;
    return compressLoaded(coder, &image, astro, out);
}

Code compress_file(const uint8_t* file, size_t size, bool astro, unsigned threads, OutputBuffer* out) {
    return onCoder(nullptr, threads,
                   [&](Coder* coder) { return compress_file(coder, file, size, astro, out); });
}

Code readContainerInfo(const uint8_t* container, size_t size, ppmc_info* info) {
    ByteReader in{container, size, 0};
    PlaneImage image;
    CodecFlags flags;
    Code status = read_container(&in, &image, &flags);
    if (isError(status)) return status;
    *info = ppmc_info{};
    if (isPassThrough(image)) {
        info->kind = PPMC_KIND_BYTES;
        info->size = bytesLeft(in);
        return Code::OK;
    }
    if (describesTooMuch(image)) return Code::DAMAGED_INPUT;
    info->kind = PPMC_KIND_IMAGE;
    info->width = image.width;
    info->height = image.height;
    return Code::OK;
}

Code checkContainer(const uint8_t* container, size_t size) {
    ByteReader in{container, size, 0};
    PlaneImage image;
    CodecFlags flags;
    Code status = read_container(&in, &image, &flags);
    if (isError(status) || isPassThrough(image)) return status;
    if (describesTooMuch(image)) return Code::DAMAGED_INPUT;
    for (int p = 0; p < 3 && !isError(status); p++) status = skip_chunks(&in, planeBytes(image, flags, p));
    return status;
}

// The checks run in one fixed order, so that a container with several faults
// is always reported by the same one; the caller's limits come before
// anything is allocated.
Code decompress_file(Coder* coder, const uint8_t* container, size_t size, const DecodeLimits& limits,
                     ImageOutput form, Decoded* decoded) {
    *decoded = Decoded{};
    ByteReader in{container, size, 0};
    PlaneImage image;
    CodecFlags flags;
    Code status = read_container(&in, &image, &flags);
    if (isError(status)) return status;
    if (isPassThrough(image)) {
        size_t rest = bytesLeft(in);
        if (limits.maxBytes != 0 && rest > limits.maxBytes) return Code::OVER_LIMIT;
        if (!reserveOutput(&decoded->bytes, rest)) return Code::OUT_OF_MEMORY;
        appendBytes(&decoded->bytes, takeBytes(&in, rest), rest);
        return Code::OK;
    }
    if (limits.maxPixels != 0 && planeSamples(image) > limits.maxPixels) return Code::OVER_LIMIT;
    // Sides of 16 bits keep the pixels' bytes within 64 bits.
    if (limits.maxBytes != 0 && 3 * planeSamples(image) > limits.maxBytes) return Code::OVER_LIMIT;
    if (describesTooMuch(image)) return Code::DAMAGED_INPUT;
    // A stream too short for the planes it announces (a few bytes can
    // announce gigabytes) must fail: its first fault is found without
    // taking memory for planes that could never be filled.
    size_t fewest = 0;
    for (int p = 0; p < 3; p++) fewest += fewestChunkBytes(planeBytes(image, flags, p));
    if (bytesLeft(in) < fewest) {
        for (int p = 0; p < 3; p++) {
            status = check_chunks(&in, planeBytes(image, flags, p));
            if (isError(status)) return status;
        }
        return Code::TRUNCATED_INPUT;
    }
    // The output's room is only wished for, as in loadPlanes. A coder that
    // keeps its memory writes the output into a buffer of its own and uses
    // the room only for wide planes.
    if (!layPlanes(&coder->planes, &image, imageOutputBytes(image, form)) &&
        !layPlanes(&coder->planes, &image, 0))
        return Code::OUT_OF_MEMORY;
    const Workers workers = workersForImage(planeSamples(image), coder->workers);
    prepareBlock(&coder->planes, planeBlockBytes(image), workers);
    if (!coder->keepsMemory) borrowOutput(&decoded->bytes, image.block, image.room);
    status = decompressPlanes(&in, &image, flags, workers);
    if (!isError(status)) status = storeImage(&image, flags.astro, form, workers, &decoded->bytes);
    if (!isError(status)) status = finishOutput(coder, &decoded->bytes);
    if (isError(status)) {
        releaseOutput(&decoded->bytes);
        return status;
    }
    decoded->image = true;
    decoded->width = image.width;
    decoded->height = image.height;
    return Code::OK;
}

Code decompress_file(const uint8_t* container, size_t size, const DecodeLimits& limits, ImageOutput form,
                     unsigned threads, Decoded* decoded) {
    return onCoder(nullptr, threads, [&](Coder* coder) {
        return decompress_file(coder, container, size, limits, form, decoded);
    });
}

}  // namespace fsecodec
