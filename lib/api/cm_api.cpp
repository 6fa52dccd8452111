// The one-shot CM calls: the stepwise coders run to the end, the container
// header read alone, and cmenc's and cmdec's whole files.
#include "cm_coders.h"

namespace {

// Encodes an image through a stepwise encoder run to the end.
ppmc_status encodeImage(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height, uint8_t** out,
                        size_t* outSize) {
    // Both outputs are cleared before any argument is checked, so a caller sees a null buffer and
    // a zero size after every failure, an invalid argument included.
    if (out != nullptr) *out = nullptr;
    if (outSize != nullptr) *outSize = 0;
    if (out == nullptr || outSize == nullptr) return PPMC_INVALID_ARGUMENT;
    ppmc_cm_encoder* encoder = nullptr;
    ppmc_status status = ppmc_cm_encoder_start(pixels, stride, width, height, &encoder);
    // Finish runs only after a successful start. ppmc_cm_encoder_free returns at once on null, so
    // the encoder is released on every path, and the container finish handed out is no longer the
    // encoder's.
    if (status == PPMC_OK) status = ppmc_cm_encoder_finish(encoder, out, outSize);
    ppmc_cm_encoder_free(encoder);
    return status;
}

// Decodes without copying the container, which outlives the call.
ppmc_status decode(const uint8_t* container, size_t size, uint64_t maxPixels, uint64_t maxBytes,
                   bool fileForm, ppmc_content* content) {
    ppmc_cm_decoder* decoder = nullptr;
    // The container is not copied (copyContainer false), so the decoder reads the caller's bytes
    // directly; this is sound only because the decoder is freed before the call returns.
    ppmc_status status =
        lib::startCmDecoder(container, size, maxPixels, maxBytes, false, fileForm, &decoder, nullptr);
    if (status == PPMC_OK) status = lib::finishCmDecoder(decoder, fileForm, content);
    // finishCmDecoder nulls the decoder's output after handing it to content, so this free does
    // not release the delivered pixels.
    ppmc_cm_decoder_free(decoder);
    return status;
}

}  // namespace

extern "C" ppmc_status ppmc_cm_encode_image(const uint8_t* pixels, size_t stride, uint32_t width,
                                            uint32_t height, uint8_t** out, size_t* out_size) {
    return encodeImage(pixels, stride, width, height, out, out_size);
}

extern "C" ppmc_status ppmc_cm_encode_bytes(const uint8_t* data, size_t size, uint8_t** out,
                                            size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    // A null data pointer is accepted only with size 0, which encodes an empty input.
    if (out == nullptr || out_size == nullptr || (data == nullptr && size != 0)) return PPMC_INVALID_ARGUMENT;
    return lib::statusOf(cm::encodeDataContainer(data, size, *out, *out_size));
}

extern "C" ppmc_status ppmc_cm_encode_file(const uint8_t* file, size_t size, uint8_t** out,
                                           size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (out == nullptr || out_size == nullptr || (file == nullptr && size != 0)) return PPMC_INVALID_ARGUMENT;
    cm::InputFile input;
    // classifyInput decides whether the file is an image, giving its width, height and a pointer
    // to its pixels inside file, or other bytes, which are stored as a data container.
    const ppmc::Code status = cm::classifyInput(file, size, input);
    if (ppmc::isError(status)) return lib::statusOf(status);
    if (!input.isImage) return lib::statusOf(cm::encodeDataContainer(file, size, *out, *out_size));
    // Stride 0 tells ppmc_cm_encoder_start that the rows are packed at width * 3 bytes; the pixels
    // are copied there, so the caller's file is left as it was.
    return encodeImage(input.pixels, 0, input.width, input.height, out, out_size);
}

extern "C" ppmc_status ppmc_cm_info(const uint8_t* container, size_t size, ppmc_info* info) {
    if (info != nullptr) *info = {};
    if (container == nullptr || info == nullptr) return PPMC_INVALID_ARGUMENT;
    // The first byte separates a banded container from a plain one; checking size first keeps an
    // empty input from being read, and that input falls through to readContainerHeader, whose
    // status says what it is.
    if (size != 0 && container[0] == cm::KIND_BANDED) {
        cm::BandedHeader banded;
        const ppmc::Code status = cm::readBandedHeader(container, size, banded);
        if (ppmc::isError(status)) return lib::statusOf(status);
        info->kind = PPMC_KIND_IMAGE;
        info->width = banded.width;
        info->height = banded.height;
        return PPMC_OK;
    }
    cm::ContainerHeader header;
    const ppmc::Code status = cm::readContainerHeader(container, size, header);
    if (ppmc::isError(status)) return lib::statusOf(status);
    // Every kind other than KIND_IMAGE is reported as bytes.
    info->kind = header.kind == cm::KIND_IMAGE ? PPMC_KIND_IMAGE : PPMC_KIND_BYTES;
    info->width = header.width;
    info->height = header.height;
    return PPMC_OK;
}

extern "C" ppmc_status ppmc_cm_decode(const uint8_t* container, size_t size, uint64_t max_pixels,
                                      uint64_t max_bytes, ppmc_content* content) {
    if (content != nullptr) *content = {};
    if (content == nullptr) return PPMC_INVALID_ARGUMENT;
    return decode(container, size, max_pixels, max_bytes, false, content);
}

extern "C" ppmc_status ppmc_cm_decode_file(const uint8_t* container, size_t size, uint64_t max_pixels,
                                           uint64_t max_bytes, uint8_t** out, size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (out == nullptr || out_size == nullptr) return PPMC_INVALID_ARGUMENT;
    ppmc_content content{};
    // With fileForm true an image comes back with its PPM header first. The buffer and size are
    // handed over whatever the status, so bytes a damaged data container yielded before the damage
    // still reach the caller.
    const ppmc_status status = decode(container, size, max_pixels, max_bytes, true, &content);
    *out = content.data;
    *out_size = content.size;
    return status;
}
