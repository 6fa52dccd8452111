// The fsecodec calls of the public API: arguments are checked here, the
// codec itself runs buffer to buffer in fsecodec_core. An input pointer may
// be NULL only with a size of 0; a container of 0 bytes is a truncated one.
// The one-shot calls run on a coder made for the call, the reusable coders
// on their own.
#include <cstddef>
#include <cstdint>
#include <new>

#include "byte_buffers.h"
#include "codec.h"
#include "ppm_planes.h"
#include "ppmcodecs/ppmcodecs.h"
#include "status.h"
#include "threads.h"

// Both handles wrap the same Coder, but as distinct types a C caller cannot pass an encoder handle
// to a decoder call without a cast.
struct ppmc_fse_encoder {
    fsecodec::Coder coder;
};

struct ppmc_fse_decoder {
    fsecodec::Coder coder;
};

namespace {

// A null pointer passes only with a size of 0: (nullptr, 0) is accepted, (nullptr, 5) is rejected.
bool validSpan(const uint8_t* data, size_t size) { return data != nullptr || size == 0; }

// Clears the outputs first, so that they are empty on every failure.
bool clearOutput(uint8_t** out, size_t* outSize) {
    // Returns false without writing anything when either pointer is null, because there is nowhere
    // to put the empty result.
    if (out == nullptr || outSize == nullptr) return false;
    *out = nullptr;
    *outSize = 0;
    return true;
}

// On OK, ownership of the bytes passes to *out. A failed take turns success into OUT_OF_MEMORY.
// The release runs on every status, so any partial output from a failed run is freed and is never
// handed to the caller.
ppmc_status handOver(ppmc_status status, fsecodec::OutputBuffer* buffer, uint8_t** out, size_t* outSize) {
    if (status == PPMC_OK) {
        *out = fsecodec::takeOutput(buffer, outSize);
        if (*out == nullptr) status = PPMC_OUT_OF_MEMORY;
    }
    fsecodec::releaseOutput(buffer);
    return status;
}

// A null given runs the call on a coder made for it from threads, as the one-shot calls do. The
// reusable coders pass their own coder and a threads value of 0.
ppmc_status encodeImage(fsecodec::Coder* given, unsigned threads, const uint8_t* pixels, size_t stride,
                        uint32_t width, uint32_t height, int astro, uint8_t** out, size_t* outSize) {
    if (!clearOutput(out, outSize)) return PPMC_INVALID_ARGUMENT;
    if (pixels == nullptr || width == 0 || height == 0) return PPMC_INVALID_ARGUMENT;
    // The product is taken in size_t, so a width near 2^32 cannot wrap a 32-bit product. For
    // example, width 1000 gives 3000 bytes per row.
    const size_t rowBytes = size_t(width) * 3;
    // A stride of 0 means tightly packed rows.
    if (stride == 0) stride = rowBytes;
    // A larger stride is allowed, and the padding at the end of each row is skipped. A smaller
    // stride would make rows overlap.
    if (stride < rowBytes) return PPMC_INVALID_ARGUMENT;
    // Rejects the size before any buffer is made or any coder is started.
    if (!fsecodec::fitsContainer(width, height)) return PPMC_IMAGE_TOO_LARGE;
    fsecodec::OutputBuffer buffer{};
    // The lambda captures by reference, so compressImage fills this call's buffer. Its ppmc::Code
    // becomes a public status by a plain number conversion.
    ppmc_status status = lib::statusOf(fsecodec::onCoder(given, threads, [&](fsecodec::Coder* coder) {
        return fsecodec::compressImage(coder, pixels, stride, width, height, astro != 0, &buffer);
    }));
    return handOver(status, &buffer, out, outSize);
}

ppmc_status encodeFile(fsecodec::Coder* given, unsigned threads, const uint8_t* file, size_t size, int astro,
                       uint8_t** out, size_t* outSize) {
    if (!clearOutput(out, outSize)) return PPMC_INVALID_ARGUMENT;
    // Only the span is checked here; whether an empty file can be coded is for compress_file to
    // decide.
    if (!validSpan(file, size)) return PPMC_INVALID_ARGUMENT;
    fsecodec::OutputBuffer buffer{};
    ppmc_status status = lib::statusOf(fsecodec::onCoder(given, threads, [&](fsecodec::Coder* coder) {
        return fsecodec::compress_file(coder, file, size, astro != 0, &buffer);
    }));
    return handOver(status, &buffer, out, outSize);
}

// Resets *decoded before any check, so a caller sees an empty Decoded on every early return. The
// form chooses between raw pixels and a whole PPM file as the output.
ppmc_status decodeTo(fsecodec::Coder* given, unsigned threads, const uint8_t* container, size_t size,
                     uint64_t maxPixels, uint64_t maxBytes, fsecodec::ImageOutput form,
                     fsecodec::Decoded* decoded) {
    *decoded = fsecodec::Decoded{};
    // A container of 0 bytes passes this check and reaches the decoder, which reports it as
    // truncated.
    if (!validSpan(container, size)) return PPMC_INVALID_ARGUMENT;
    return lib::statusOf(fsecodec::onCoder(given, threads, [&](fsecodec::Coder* coder) {
        return fsecodec::decompress_file(coder, container, size, fsecodec::DecodeLimits{maxPixels, maxBytes},
                                         form, decoded);
    }));
}

ppmc_status decode(fsecodec::Coder* given, unsigned threads, const uint8_t* container, size_t size,
                   uint64_t maxPixels, uint64_t maxBytes, ppmc_content* content) {
    if (content == nullptr) return PPMC_INVALID_ARGUMENT;
    *content = ppmc_content{};
    fsecodec::Decoded decoded;
    ppmc_status status = decodeTo(given, threads, container, size, maxPixels, maxBytes,
                                  fsecodec::ImageOutput::PIXELS, &decoded);
    if (status != PPMC_OK) return status;
    // The bytes are taken before any other field is set, so on OUT_OF_MEMORY the kind and the
    // sides stay zero.
    uint8_t* data = fsecodec::takeOutput(&decoded.bytes, &content->size);
    if (data == nullptr) return PPMC_OUT_OF_MEMORY;
    // decoded.image chooses the kind, and the sides are copied as decoded.
    content->kind = decoded.image ? PPMC_KIND_IMAGE : PPMC_KIND_BYTES;
    content->width = decoded.width;
    content->height = decoded.height;
    content->data = data;
    return PPMC_OK;
}

ppmc_status decodeFile(fsecodec::Coder* given, unsigned threads, const uint8_t* container, size_t size,
                       uint64_t maxPixels, uint64_t maxBytes, uint8_t** out, size_t* outSize) {
    // The outputs are cleared before decodeTo checks the container, so they are empty even when
    // the span is rejected.
    if (!clearOutput(out, outSize)) return PPMC_INVALID_ARGUMENT;
    fsecodec::Decoded decoded;
    ppmc_status status = decodeTo(given, threads, container, size, maxPixels, maxBytes,
                                  fsecodec::ImageOutput::PPM_FILE, &decoded);
    // handOver frees decoded.bytes unless it was handed to *out.
    return handOver(status, &decoded.bytes, out, outSize);
}

// Makes a reusable coder of type T (which holds a fsecodec::Coder).
template <typename T>
ppmc_status createCoder(unsigned threads, T** made) {
    // A null made is rejected. Otherwise *made is reset so that it is null on every failure.
    if (made == nullptr) return PPMC_INVALID_ARGUMENT;
    *made = nullptr;
    // The nothrow form returns null instead of throwing, so a failed allocation becomes a status
    // at the C boundary.
    T* coder = new (std::nothrow) T;
    if (coder == nullptr) return PPMC_OUT_OF_MEMORY;
    // threadBudget turns the caller's thread count into the budget the coder starts with. A coder
    // that fails to start is still ended before it is deleted, so anything it took is given back.
    if (!fsecodec::startCoder(&coder->coder, platform::threadBudget(threads), true)) {
        fsecodec::endCoder(&coder->coder);
        delete coder;
        return PPMC_OUT_OF_MEMORY;
    }
    *made = coder;
    return PPMC_OK;
}

// A null coder is ignored, as free ignores null. The coder is always ended before its holder is
// deleted.
template <typename T>
void freeCoder(T* coder) {
    if (coder == nullptr) return;
    fsecodec::endCoder(&coder->coder);
    delete coder;
}

}  // namespace

// A one-shot call: nullptr tells encodeImage to make a coder for this call from threads.
extern "C" ppmc_status ppmc_fse_encode_image(const uint8_t* pixels, size_t stride, uint32_t width,
                                             uint32_t height, int astro, unsigned threads, uint8_t** out,
                                             size_t* out_size) {
    return encodeImage(nullptr, threads, pixels, stride, width, height, astro, out, out_size);
}

extern "C" ppmc_status ppmc_fse_encode_file(const uint8_t* file, size_t size, int astro, unsigned threads,
                                            uint8_t** out, size_t* out_size) {
    return encodeFile(nullptr, threads, file, size, astro, out, out_size);
}

// info is zeroed before the span check, so it is empty on every failure. No coder is made for this
// call.
extern "C" ppmc_status ppmc_fse_info(const uint8_t* container, size_t size, ppmc_info* info) {
    if (info == nullptr) return PPMC_INVALID_ARGUMENT;
    *info = ppmc_info{};
    if (!validSpan(container, size)) return PPMC_INVALID_ARGUMENT;
    return lib::statusOf(fsecodec::readContainerInfo(container, size, info));
}

// Reports only a status and writes no output.
extern "C" ppmc_status ppmc_fse_check(const uint8_t* container, size_t size) {
    if (!validSpan(container, size)) return PPMC_INVALID_ARGUMENT;
    return lib::statusOf(fsecodec::checkContainer(container, size));
}

extern "C" ppmc_status ppmc_fse_decode(const uint8_t* container, size_t size, uint64_t max_pixels,
                                       uint64_t max_bytes, unsigned threads, ppmc_content* content) {
    return decode(nullptr, threads, container, size, max_pixels, max_bytes, content);
}

extern "C" ppmc_status ppmc_fse_decode_file(const uint8_t* container, size_t size, uint64_t max_pixels,
                                            uint64_t max_bytes, unsigned threads, uint8_t** out,
                                            size_t* out_size) {
    return decodeFile(nullptr, threads, container, size, max_pixels, max_bytes, out, out_size);
}

extern "C" ppmc_status ppmc_fse_encoder_create(unsigned threads, ppmc_fse_encoder** encoder) {
    return createCoder(threads, encoder);
}

extern "C" ppmc_status ppmc_fse_encoder_encode_image(ppmc_fse_encoder* encoder, const uint8_t* pixels,
                                                     size_t stride, uint32_t width, uint32_t height,
                                                     int astro, uint8_t** out, size_t* out_size) {
    // The comma operator clears whatever outputs were given and then returns INVALID_ARGUMENT.
    if (encoder == nullptr) return clearOutput(out, out_size), PPMC_INVALID_ARGUMENT;
    // threads is 0 here because the encoder's coder already holds the thread budget it was created
    // with.
    return encodeImage(&encoder->coder, 0, pixels, stride, width, height, astro, out, out_size);
}

extern "C" ppmc_status ppmc_fse_encoder_encode_file(ppmc_fse_encoder* encoder, const uint8_t* file,
                                                    size_t size, int astro, uint8_t** out, size_t* out_size) {
    if (encoder == nullptr) return clearOutput(out, out_size), PPMC_INVALID_ARGUMENT;
    return encodeFile(&encoder->coder, 0, file, size, astro, out, out_size);
}

extern "C" void ppmc_fse_encoder_free(ppmc_fse_encoder* encoder) { freeCoder(encoder); }

extern "C" ppmc_status ppmc_fse_decoder_create(unsigned threads, ppmc_fse_decoder** decoder) {
    return createCoder(threads, decoder);
}

extern "C" ppmc_status ppmc_fse_decoder_decode(ppmc_fse_decoder* decoder, const uint8_t* container,
                                               size_t size, uint64_t max_pixels, uint64_t max_bytes,
                                               ppmc_content* content) {
    // content is zeroed when it is given, so the outputs match those of the other failures.
    if (decoder == nullptr) {
        if (content != nullptr) *content = ppmc_content{};
        return PPMC_INVALID_ARGUMENT;
    }
    return decode(&decoder->coder, 0, container, size, max_pixels, max_bytes, content);
}

extern "C" ppmc_status ppmc_fse_decoder_decode_file(ppmc_fse_decoder* decoder, const uint8_t* container,
                                                    size_t size, uint64_t max_pixels, uint64_t max_bytes,
                                                    uint8_t** out, size_t* out_size) {
    if (decoder == nullptr) return clearOutput(out, out_size), PPMC_INVALID_ARGUMENT;
    return decodeFile(&decoder->coder, 0, container, size, max_pixels, max_bytes, out, out_size);
}

// Accepts null, as ppmc_fse_encoder_free does.
extern "C" void ppmc_fse_decoder_free(ppmc_fse_decoder* decoder) { freeCoder(decoder); }
