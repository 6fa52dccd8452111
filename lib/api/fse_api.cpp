// The fsecodec calls of the public API: arguments are checked here, the
// codec itself runs buffer to buffer in fsecodec_core. An input pointer may
// be NULL only with a size of 0; a container of 0 bytes is a truncated one.
#include <cstddef>
#include <cstdint>

#include "byte_buffers.h"
#include "codec.h"
#include "parallel.h"
#include "ppm_planes.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

bool validSpan(const uint8_t* data, size_t size) { return data != nullptr || size == 0; }

// Clears the outputs first, so that they are empty on every failure.
bool clearOutput(uint8_t** out, size_t* outSize) {
    if (out == nullptr || outSize == nullptr) return false;
    *out = nullptr;
    *outSize = 0;
    return true;
}

ppmc_status handOver(ppmc_status status, fsecodec::OutputBuffer* buffer, uint8_t** out, size_t* outSize) {
    if (status == PPMC_OK) {
        *out = fsecodec::takeOutput(buffer, outSize);
        if (*out == nullptr) status = PPMC_OUT_OF_MEMORY;
    }
    fsecodec::releaseOutput(buffer);
    return status;
}

ppmc_status decode(const uint8_t* container, size_t size, uint64_t maxPixels, uint64_t maxBytes,
                   unsigned threads, fsecodec::ImageOutput form, fsecodec::Decoded* decoded) {
    if (!validSpan(container, size)) return PPMC_INVALID_ARGUMENT;
    return fsecodec::decompress_file(container, size, fsecodec::DecodeLimits{maxPixels, maxBytes}, form,
                                     fsecodec::threadBudget(threads), decoded);
}

}  // namespace

extern "C" ppmc_status ppmc_fse_encode_image(const uint8_t* pixels, size_t stride, uint32_t width,
                                             uint32_t height, int astro, unsigned threads, uint8_t** out,
                                             size_t* out_size) {
    if (!clearOutput(out, out_size)) return PPMC_INVALID_ARGUMENT;
    if (pixels == nullptr || width == 0 || height == 0) return PPMC_INVALID_ARGUMENT;
    const size_t rowBytes = size_t(width) * 3;
    if (stride == 0) stride = rowBytes;
    if (stride < rowBytes) return PPMC_INVALID_ARGUMENT;
    if (!fsecodec::fitsContainer(width, height)) return PPMC_IMAGE_TOO_LARGE;
    fsecodec::OutputBuffer buffer{};
    ppmc_status status = fsecodec::compressImage(pixels, stride, width, height, astro != 0,
                                                 fsecodec::threadBudget(threads), &buffer);
    return handOver(status, &buffer, out, out_size);
}

extern "C" ppmc_status ppmc_fse_encode_file(const uint8_t* file, size_t size, int astro, unsigned threads,
                                            uint8_t** out, size_t* out_size) {
    if (!clearOutput(out, out_size)) return PPMC_INVALID_ARGUMENT;
    if (!validSpan(file, size)) return PPMC_INVALID_ARGUMENT;
    fsecodec::OutputBuffer buffer{};
    ppmc_status status =
        fsecodec::compress_file(file, size, astro != 0, fsecodec::threadBudget(threads), &buffer);
    return handOver(status, &buffer, out, out_size);
}

extern "C" ppmc_status ppmc_fse_info(const uint8_t* container, size_t size, ppmc_info* info) {
    if (info == nullptr) return PPMC_INVALID_ARGUMENT;
    *info = ppmc_info{};
    if (!validSpan(container, size)) return PPMC_INVALID_ARGUMENT;
    return fsecodec::readContainerInfo(container, size, info);
}

extern "C" ppmc_status ppmc_fse_decode(const uint8_t* container, size_t size, uint64_t max_pixels,
                                       uint64_t max_bytes, unsigned threads, ppmc_content* content) {
    if (content == nullptr) return PPMC_INVALID_ARGUMENT;
    *content = ppmc_content{};
    fsecodec::Decoded decoded{};
    ppmc_status status =
        decode(container, size, max_pixels, max_bytes, threads, fsecodec::ImageOutput::PIXELS, &decoded);
    if (status != PPMC_OK) return status;
    uint8_t* data = fsecodec::takeOutput(&decoded.bytes, &content->size);
    if (data == nullptr) return PPMC_OUT_OF_MEMORY;
    content->kind = decoded.image ? PPMC_KIND_IMAGE : PPMC_KIND_BYTES;
    content->width = decoded.width;
    content->height = decoded.height;
    content->data = data;
    return PPMC_OK;
}

extern "C" ppmc_status ppmc_fse_decode_file(const uint8_t* container, size_t size, uint64_t max_pixels,
                                            uint64_t max_bytes, unsigned threads, uint8_t** out,
                                            size_t* out_size) {
    if (!clearOutput(out, out_size)) return PPMC_INVALID_ARGUMENT;
    fsecodec::Decoded decoded{};
    ppmc_status status =
        decode(container, size, max_pixels, max_bytes, threads, fsecodec::ImageOutput::PPM_FILE, &decoded);
    return handOver(status, &decoded.bytes, out, out_size);
}
