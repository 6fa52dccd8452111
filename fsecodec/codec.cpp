#include "codec.h"

#include <sys/mman.h>

#include "big_buffer.h"
#include "chunks.h"
#include "codec_flags.h"
#include "colour.h"
#include "container.h"
#include "plane_image.h"
#include "ppm_planes.h"
#include "predict.h"
#include "residual_planes.h"

namespace fsecodec {

namespace {

// A call keeps its output in the room in front of its planes (see
// allocPlanes). Ends the planes of a call that succeeded: if the output is
// still there, the block becomes the output and the planes' whole huge pages
// behind it go back to the system; otherwise the block is freed.
void finishPlanes(PlaneImage* image, OutputBuffer* out) {
    if (!out->borrowed) {
        freePlanes(image);
        return;
    }
    uintptr_t outputEnd = reinterpret_cast<uintptr_t>(out->bytes + out->size);
    uintptr_t unused = (outputEnd + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    uintptr_t blockEnd = reinterpret_cast<uintptr_t>(image->block + planeBlockBytes(*image));
    if (unused < blockEnd) madvise(reinterpret_cast<void*>(unused), blockEnd - unused, MADV_DONTNEED);
    out->borrowed = false;
    image->block = nullptr;
    for (int p = 0; p < 3; p++) image->plane[p] = nullptr;
}

// Ends the planes of a call that failed, and whatever output it had.
void abandonPlanes(PlaneImage* image, OutputBuffer* out) {
    releaseOutput(out);
    freePlanes(image);
}

// Transforms the planes in place and writes the container into the room in
// front of them; the wide flags are decided here.
ppmc_status compressPlanes(PlaneImage* image, bool astro, OutputBuffer* out) {
    CodecFlags flags{};
    flags.astro = astro;
    size_t n = size_t(planeSamples(*image));
    colour_forward(image, astro);
    for (int p = 0; p < 3; p++) predict_plane(image->plane[p], image->width, image->height, astro);
    for (int p = 0; p < 3; p++) flags.wide[p] = zigzag_plane(image->plane[p], n);
    // The room is free until the container is written; the high bytes of a
    // wide plane pass through it when it holds them.
    uint8_t* scratch = image->room >= n ? image->block : nullptr;
    for (int p = 0; p < 3; p++)
        if (!pack_plane(image->plane[p], n, flags.wide[p], scratch)) return PPMC_OUT_OF_MEMORY;
    borrowOutput(out, image->block, image->room);
    return write_container(out, *image, flags);
}

ppmc_status compressLoaded(PlaneImage* image, bool astro, OutputBuffer* out) {
    ppmc_status status = compressPlanes(image, astro, out);
    if (status == PPMC_OK)
        finishPlanes(image, out);
    else
        abandonPlanes(image, out);
    return status;
}

// Decodes the planes; the room in front of them is free until the image is
// stored, and serves the unpacking of wide planes when it holds them.
ppmc_status decompressPlanes(ByteReader* in, PlaneImage* image, const CodecFlags& flags) {
    size_t n = size_t(planeSamples(*image));
    uint8_t* scratch = image->room >= n ? image->block : nullptr;
    for (int p = 0; p < 3; p++) {
        ppmc_status status =
            read_chunks(in, reinterpret_cast<uint8_t*>(image->plane[p]), planeBytes(*image, flags, p));
        if (status != PPMC_OK) return status;
    }
    for (int p = 0; p < 3; p++) {
        if (!unpack_plane(image->plane[p], n, flags.wide[p], scratch)) return PPMC_OUT_OF_MEMORY;
        unzigzag_plane(image->plane[p], n);
    }
    for (int p = 0; p < 3; p++) unpredict_plane(image->plane[p], image->width, image->height, flags.astro);
    colour_inverse(image, flags.astro);
    return PPMC_OK;
}

size_t imageOutputBytes(const PlaneImage& image, ImageOutput form) {
    size_t pixelBytes = 3 * size_t(planeSamples(image));
    if (form == ImageOutput::PIXELS) return pixelBytes;
    char header[PPM_HEADER_MAX_BYTES];
    return ppmHeader(image.width, image.height, header) + pixelBytes;
}

ppmc_status storeImage(const PlaneImage& image, ImageOutput form, OutputBuffer* out) {
    if (form == ImageOutput::PPM_FILE) return write_ppm_planes(out, image);
    if (!reserveOutput(out, 3 * size_t(planeSamples(image)))) return PPMC_OUT_OF_MEMORY;
    storePixels(image, out->bytes);
    out->size = 3 * size_t(planeSamples(image));
    return PPMC_OK;
}

// No writer produces more samples than this; the plane sizes are only safe
// up to it.
bool describesTooMuch(const PlaneImage& image) { return planeSamples(image) > MAX_IMAGE_SAMPLES; }

}  // namespace

ppmc_status compress_file(const uint8_t* file, size_t size, bool astro, OutputBuffer* out) {
    PlaneImage image;
    if (read_ppm_planes(file, size, containerRoom, &image) == PpmForm::PASS_THROUGH)
        return writePassThrough(out, file, size);
    return compressLoaded(&image, astro, out);
}

ppmc_status compressImage(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height, bool astro,
                          OutputBuffer* out) {
    PlaneImage image{width, height, 255, {}, nullptr, 0};
    if (!loadPlanes(pixels, stride, containerRoom(planeSamples(image)), &image)) return PPMC_OUT_OF_MEMORY;
    return compressLoaded(&image, astro, out);
}

ppmc_status readContainerInfo(const uint8_t* container, size_t size, ppmc_info* info) {
    ByteReader in{container, size, 0};
    PlaneImage image;
    CodecFlags flags;
    ppmc_status status = read_container(&in, &image, &flags);
    if (status != PPMC_OK) return status;
    *info = ppmc_info{};
    if (isPassThrough(image)) {
        info->kind = PPMC_KIND_BYTES;
        info->size = bytesLeft(in);
        return PPMC_OK;
    }
    if (describesTooMuch(image)) return PPMC_DAMAGED_INPUT;
    info->kind = PPMC_KIND_IMAGE;
    info->width = image.width;
    info->height = image.height;
    return PPMC_OK;
}

// The checks run in the order the program has always made them, so that a
// container with several faults is reported by the first; the caller's
// limits come first of all, before anything is allocated.
ppmc_status decompress_file(const uint8_t* container, size_t size, const DecodeLimits& limits,
                            ImageOutput form, Decoded* decoded) {
    *decoded = Decoded{};
    ByteReader in{container, size, 0};
    PlaneImage image;
    CodecFlags flags;
    ppmc_status status = read_container(&in, &image, &flags);
    if (status != PPMC_OK) return status;
    if (isPassThrough(image)) {
        size_t rest = bytesLeft(in);
        if (limits.maxBytes != 0 && rest > limits.maxBytes) return PPMC_OVER_LIMIT;
        if (!reserveOutput(&decoded->bytes, rest)) return PPMC_OUT_OF_MEMORY;
        appendBytes(&decoded->bytes, takeBytes(&in, rest), rest);
        return PPMC_OK;
    }
    if (limits.maxPixels != 0 && planeSamples(image) > limits.maxPixels) return PPMC_OVER_LIMIT;
    if (describesTooMuch(image)) return PPMC_DAMAGED_INPUT;
    // The output's room is only wished for, as in loadPlanes.
    size_t outputBytes = imageOutputBytes(image, form);
    if (!allocPlanes(&image, outputBytes) && !allocPlanes(&image, 0)) return PPMC_OUT_OF_MEMORY;
    borrowOutput(&decoded->bytes, image.block, image.room);
    status = decompressPlanes(&in, &image, flags);
    if (status == PPMC_OK) status = storeImage(image, form, &decoded->bytes);
    if (status != PPMC_OK) {
        abandonPlanes(&image, &decoded->bytes);
        return status;
    }
    finishPlanes(&image, &decoded->bytes);
    decoded->image = true;
    decoded->width = image.width;
    decoded->height = image.height;
    return PPMC_OK;
}

}  // namespace fsecodec
