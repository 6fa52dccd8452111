// The stepwise CM calls: a coder object owns the model, the pixels and the
// arithmetic coder, and codes a number of plane rows per call. The one-shot
// calls (cm_api.cpp) run these to the end.
#include <cstdlib>
#include <cstring>
#include <new>

#include "cm_coders.h"
#include "image_buffer.h"
#include "ppm_header.h"

namespace {

// Either output pointer may be null, and a null one is skipped.
void reportRows(uint64_t done, uint64_t totalRows, uint64_t* doneOut, uint64_t* totalOut) {
    if (doneOut != nullptr) *doneOut = done;
    if (totalOut != nullptr) *totalOut = totalRows;
}

uint64_t encoderRowsDone(const ppmc_cm_encoder& encoder) {
    // Progress counts plane rows: the total is PLANES times the height, and rowsDone turns the
    // loop's plane and row into a count of rows finished.
    return cm::rowsDone(encoder.loop.plane, encoder.loop.row, encoder.loop.height);
}

uint64_t decoderRowsDone(const ppmc_cm_decoder& decoder) {
    // Without a model (a data container, or an image with no samples) progress is the counter that
    // ppmc_cm_decoder_code_rows advances.
    if (!decoder.modelReady) return decoder.rowsSkipped;
    return cm::rowsDone(decoder.loop.plane, decoder.loop.row, decoder.loop.height);
}

// Copies the caller's pixels in the order the model codes them (R, B, G).
void copySwapped(uint8_t* image, const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height) {
    // Rows in the copy are packed at width * 3 bytes, while stride steps through the caller's
    // rows. Example: a pixel stored R, G, B as 10, 20, 30 is copied as 10, 30, 20.
    const size_t rowBytes = size_t(width) * 3;
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* from = pixels + y * stride;
        uint8_t* to = image + y * rowBytes;
        for (size_t i = 0; i < rowBytes; i += 3) {
            to[i] = from[i];
            to[i + 1] = from[i + 2];
            to[i + 2] = from[i + 1];
        }
    }
}

// Lays the model's tables before the first sample is coded; a failure is
// the encoder's, like running out of room for the output.
void ensureModel(ppmc_cm_encoder& encoder) {
    // A failure stays: once laying the tables has failed, later calls neither retry nor clear it.
    if (encoder.modelReady || ppmc::isError(encoder.failure)) return;
    if (cm::initModel(encoder.model))
        encoder.modelReady = true;
    else
        encoder.failure = ppmc::Code::OUT_OF_MEMORY;
}

// Runs after finish and again from free: modelReady and the nulled image make the second call do
// nothing, so the model is never released twice, the image never freed twice and borrowed pixels
// never swapped back twice.
void releaseImageWork(ppmc_cm_encoder& encoder) {
    if (encoder.modelReady) cm::releaseModel(encoder.model);
    encoder.modelReady = false;
    // swapChannels puts borrowed pixels back into the caller's file order; an owned copy is freed
    // instead.
    if (encoder.imageBorrowed && encoder.image != nullptr)
        cm::swapChannels(encoder.image, uint64_t(encoder.loop.width) * encoder.loop.height * 3);
    else
        free(encoder.image);
    encoder.image = nullptr;
}

void releaseModelOf(ppmc_cm_decoder& decoder) {
    // The flag is cleared so that finish and a later free do not both release the tables.
    if (decoder.modelReady) cm::releaseModel(decoder.model);
    decoder.modelReady = false;
}

// Moves the rows the decoder hands out to the front of its pixels: the
// output holds whole bands (a banded container) or the whole image.
void keepRows(ppmc_cm_decoder& decoder) {
    // The output's first row is the first row of the first decoded band for a banded container,
    // and row 0 for a plain one.
    const uint32_t decodedFrom = decoder.banded ? decoder.bands.bands[decoder.bands.firstBand].firstRow : 0;
    const size_t rowBytes = size_t(decoder.header.width) * 3;
    const size_t keep = rowBytes * decoder.rowCount;
    // Nothing moves when the output already holds exactly the rows handed out: a whole plain
    // image, or bands that match the request.
    if (keep == decoder.imageBytes) return;
    uint8_t* pixels = decoder.output + decoder.leadBytes;
    // Example: with bands 1 and 2 decoded from row 10 and rows 12 to 21 asked for, 10 rows are
    // moved from 2 rows in; memmove is used because source and destination overlap.
    memmove(pixels, pixels + rowBytes * (decoder.firstRow - decodedFrom), keep);
    decoder.imageBytes = keep;
    // Shrinking is only to give back memory: if realloc fails the larger buffer stays valid, and
    // imageBytes already holds the size handed out.
    uint8_t* fitted = static_cast<uint8_t*>(realloc(decoder.output, decoder.leadBytes + keep));
    if (fitted != nullptr) decoder.output = fitted;
}

// Starts an encoder on pixels already in the model's channel order; image
// becomes the encoder's to free, or stays the caller's (borrowed) and is put
// back in the file's order when the encoder lets it go.
ppmc_status startOnImage(uint8_t* image, bool borrowed, uint32_t width, uint32_t height,
                         ppmc_cm_encoder** encoder) {
    // Even on failure the image is dealt with: borrowed pixels are put back in file order and an
    // owned copy is freed, so the caller never has to clean up after a failed start.
    ppmc_cm_encoder* coder = new (std::nothrow) ppmc_cm_encoder();
    if (coder == nullptr) {
        if (borrowed)
            cm::swapChannels(image, uint64_t(width) * height * 3);
        else
            free(image);
        return PPMC_OUT_OF_MEMORY;
    }
    coder->image = image;
    coder->imageBorrowed = borrowed;
    // The loop codes from this buffer, so it must stay in R, B, G order until finish.
    cm::startEncodeLoop(coder->loop, coder->image, width, height);
    uint8_t header[cm::IMAGE_HEADER_MAX_BYTES];
    // The container header is passed to the arithmetic encoder as its first output, so the coded
    // stream follows it directly.
    const size_t headerBytes = cm::writeImageHeader(header, width, height);
    // The model's tables are laid at the first coding step (ensureModel), by
    // when a caller that releases its pixels on return has done so.
    const ppmc::Code started = arith::startEncoder(coder->arith, &coder->model, header, headerBytes);
    if (ppmc::isError(started)) {
        // The encoder is value-initialised, so free can release it even though only the image was
        // set; the image is dealt with there, as the failure path above does.
        ppmc_cm_encoder_free(coder);
        return lib::statusOf(started);
    }
    coder->failure = ppmc::Code::OK;
    *encoder = coder;
    return PPMC_OK;
}

// Starts an encoder of the data kind on the caller's bytes or a copy.
ppmc_status startOnData(const uint8_t* file, size_t size, bool borrowed, ppmc_cm_encoder** encoder) {
    // A data-kind encoder codes nothing before finish, where the whole input is coded in one go.
    ppmc_cm_encoder* coder = new (std::nothrow) ppmc_cm_encoder();
    if (coder == nullptr) return PPMC_OUT_OF_MEMORY;
    coder->dataKind = true;
    coder->dataSize = size;
    coder->data = file;
    if (!borrowed) {
        // One byte is allocated for an empty input so that a null pointer still means only that
        // the allocation failed.
        coder->dataCopy = static_cast<uint8_t*>(malloc(size != 0 ? size : 1));
        if (coder->dataCopy == nullptr) {
            delete coder;
            return PPMC_OUT_OF_MEMORY;
        }
        // The copy is skipped for an empty input, where file may be null.
        if (size != 0) memcpy(coder->dataCopy, file, size);
        coder->data = coder->dataCopy;
    }
    coder->failure = ppmc::Code::OK;
    *encoder = coder;
    return PPMC_OK;
}

// Both starts on a file: the pixels or bytes are copied, or, when writable
// is the file itself, coded where they are (the pixels rearranged in place).
ppmc_status startOnFile(const uint8_t* file, size_t size, uint8_t* writable, ppmc_cm_encoder** encoder) {
    if (encoder == nullptr) return PPMC_INVALID_ARGUMENT;
    *encoder = nullptr;
    if (file == nullptr && size != 0) return PPMC_INVALID_ARGUMENT;
    cm::InputFile input;
    const ppmc::Code status = cm::classifyInput(file, size, input);
    if (ppmc::isError(status)) return lib::statusOf(status);
    const bool inPlace = writable != nullptr;
    // The data kind borrows the file's bytes only for the in-place start; otherwise they are
    // copied.
    if (!input.isImage) return startOnData(file, size, inPlace, encoder);
    // Stride 0 means the file's pixels are packed; ppmc_cm_encoder_start copies them, so the file
    // is left as it was.
    if (!inPlace) return ppmc_cm_encoder_start(input.pixels, 0, input.width, input.height, encoder);
    // The pixels' offset inside the read-only view is applied to the writable one, which is the
    // same file, to get pointers it may change.
    uint8_t* pixels = writable + (input.pixels - file);
    // The pixels are rearranged to R, B, G where they lie; startOnImage on failure, or
    // releaseImageWork later, puts them back.
    cm::swapChannels(pixels, uint64_t(input.width) * input.height * 3);
    return startOnImage(pixels, true, input.width, input.height, encoder);
}

}  // namespace

extern "C" ppmc_status ppmc_cm_encoder_start(const uint8_t* pixels, size_t stride, uint32_t width,
                                             uint32_t height, ppmc_cm_encoder** encoder) {
    if (encoder == nullptr) return PPMC_INVALID_ARGUMENT;
    *encoder = nullptr;
    // Width and height must both be nonzero here, so an image with no pixels cannot be started
    // this way.
    if (pixels == nullptr || width == 0 || height == 0) return PPMC_INVALID_ARGUMENT;
    const uint64_t rowBytes = uint64_t(width) * 3;
    // Stride 0 means packed rows. Example: width 100 gives 300 bytes per row, and any stride below
    // 300 is refused.
    if (stride == 0) stride = size_t(rowBytes);
    if (stride < rowBytes) return PPMC_INVALID_ARGUMENT;
    size_t bytes;
    // bytes is the size of the packed R, B, G copy that copySwapped fills; the call's failure
    // status is returned as it stands.
    const ppmc::Code size = cm::imageBytesWithin(width, height, 0, 0, bytes);
    if (ppmc::isError(size)) return lib::statusOf(size);
    uint8_t* image = static_cast<uint8_t*>(malloc(bytes));
    if (image == nullptr) return PPMC_OUT_OF_MEMORY;
    copySwapped(image, pixels, stride, width, height);
    // The copy is the encoder's own, freed when the encoder releases its image work.
    return startOnImage(image, false, width, height, encoder);
}

extern "C" ppmc_status ppmc_cm_encoder_start_file(const uint8_t* file, size_t size,
                                                  ppmc_cm_encoder** encoder) {
    return startOnFile(file, size, nullptr, encoder);
}

extern "C" ppmc_status ppmc_cm_encoder_start_file_in_place(uint8_t* file, size_t size,
                                                           ppmc_cm_encoder** encoder) {
    // The caller's file is rearranged while the encoder holds it and put back when the encoder
    // finishes or is freed, so it must stay in place and unread until then.
    return startOnFile(file, size, file, encoder);
}

extern "C" ppmc_status ppmc_cm_encoder_code_rows(ppmc_cm_encoder* encoder, uint32_t rows, uint64_t* done,
                                                 uint64_t* total) {
    if (encoder == nullptr) return PPMC_INVALID_ARGUMENT;
    if (encoder->dataKind) {
        // A data-kind encoder has no rows, so progress reads 0 of 0; it still refuses the call
        // once finished.
        reportRows(0, 0, done, total);
        return encoder->finished ? PPMC_INVALID_ARGUMENT : PPMC_OK;
    }
    // A banded encoder may code only some bands (ppmc_cm_encoder_select_bands).
    const uint64_t totalRows =
        encoder->banded ? cm::bandedRowsTotal(encoder->bands) : uint64_t(cm::PLANES) * encoder->loop.height;
    // After finish, progress reads complete, but the call is refused.
    if (encoder->finished) {
        reportRows(totalRows, totalRows, done, total);
        return PPMC_INVALID_ARGUMENT;
    }
    if (encoder->banded) {
        // The banded work keeps its own progress and failure; its status is reported as this
        // call's.
        cm::stepBandedEncode(encoder->bands, rows);
        reportRows(cm::bandedRowsDone(encoder->bands), totalRows, done, total);
        return lib::statusOf(encoder->bands.failure);
    }
    // A call with 0 rows only reports progress and does not lay the model.
    if (rows != 0) ensureModel(*encoder);
    if (!ppmc::isError(encoder->failure) && encoder->modelReady) {
        cm::codeRows(encoder->arith, encoder->loop, rows);
        // The arithmetic coder's failure is kept, so every later call returns it without coding.
        encoder->failure = encoder->arith.failure;
    }
    reportRows(encoderRowsDone(*encoder), totalRows, done, total);
    return lib::statusOf(encoder->failure);
}

extern "C" ppmc_status ppmc_cm_encoder_finish(ppmc_cm_encoder* encoder, uint8_t** out, size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (encoder == nullptr || out == nullptr || out_size == nullptr || encoder->finished)
        return PPMC_INVALID_ARGUMENT;
    // The data kind codes the whole input now; the encoder counts as finished only if that
    // succeeded.
    if (encoder->dataKind) {
        const ppmc::Code status = cm::encodeDataContainer(encoder->data, encoder->dataSize, *out, *out_size);
        if (!ppmc::isError(status)) encoder->finished = true;
        return lib::statusOf(status);
    }
    if (encoder->banded) {
        // A failed banded finish leaves the encoder unfinished, and its image work is kept.
        const ppmc::Code status = cm::finishBandedEncode(encoder->bands, *out, *out_size);
        if (ppmc::isError(status)) return lib::statusOf(status);
        encoder->finished = true;
        releaseImageWork(*encoder);
        return PPMC_OK;
    }
    // Finish works without any earlier coding step: the model is laid here if it has not been.
    ensureModel(*encoder);
    if (!ppmc::isError(encoder->failure)) {
        // UINT64_MAX codes every row left; the flush then ends the arithmetic stream.
        cm::codeRows(encoder->arith, encoder->loop, UINT64_MAX);
        encoder->failure = arith::flushEncoder(encoder->arith);
    }
    // The encoder is left unfinished on failure; since the failure is kept, a second finish
    // returns it again.
    if (ppmc::isError(encoder->failure)) return lib::statusOf(encoder->failure);
    encoder->finished = true;
    size_t size = 0;
    // The output buffer leaves the arithmetic coder here and becomes the caller's; if shrinking it
    // fails the larger buffer is handed out.
    uint8_t* container = arith::takeEncoderOutput(encoder->arith, size);
    // The buffer grew by doubling; give back what the container does not use.
    uint8_t* fitted = static_cast<uint8_t*>(realloc(container, size));
    *out = fitted != nullptr ? fitted : container;
    *out_size = size;
    // What is left is only the progress the encoder reports.
    releaseImageWork(*encoder);
    return PPMC_OK;
}

// Safe to call in any state: each release below copes with work never started or already released.
extern "C" void ppmc_cm_encoder_free(ppmc_cm_encoder* encoder) {
    if (encoder == nullptr) return;
    free(encoder->dataCopy);
    cm::releaseBandedEncode(encoder->bands);
    releaseImageWork(*encoder);
    arith::releaseEncoder(encoder->arith);
    delete encoder;
}

namespace lib {

ppmc_status startCmDecoder(const uint8_t* container, size_t size, uint64_t maxPixels, uint64_t maxBytes,
                           bool copyContainer, bool fileForm, ppmc_cm_decoder** decoder, ppmc_info* info) {
    // The plain path: every row, on one thread.
    return startCmRowsDecoder(container, size, maxPixels, maxBytes, copyContainer, fileForm,
                              RowRange{true, 0, 0}, 1, decoder, info);
}

ppmc_status startCmRowsDecoder(const uint8_t* container, size_t size, uint64_t maxPixels, uint64_t maxBytes,
                               bool copyContainer, bool fileForm, RowRange rows, unsigned threads,
                               ppmc_cm_decoder** decoder, ppmc_info* info) {
    // info is cleared first so a failed start never leaves stale sizes behind.
    if (info != nullptr) *info = {};
    if (decoder == nullptr) return PPMC_INVALID_ARGUMENT;
    *decoder = nullptr;
    if (container == nullptr) return PPMC_INVALID_ARGUMENT;
    // A banded container is checked by startBandedDecoder once the decoder holds the container, a
    // copy when one was asked for.
    if (size != 0 && container[0] == cm::KIND_BANDED) {
        ppmc_cm_decoder* coder = new (std::nothrow) ppmc_cm_decoder();
        if (coder == nullptr) return PPMC_OUT_OF_MEMORY;
        coder->container = container;
        coder->size = size;
        ppmc_status status = PPMC_OK;
        if (copyContainer) {
            coder->ownCopy = static_cast<uint8_t*>(malloc(size));
            if (coder->ownCopy == nullptr)
                status = PPMC_OUT_OF_MEMORY;
            else
                coder->container = static_cast<const uint8_t*>(memcpy(coder->ownCopy, container, size));
        }
        if (status == PPMC_OK)
            status = startBandedDecoder(*coder, maxPixels, maxBytes, fileForm, rows, threads, info);
        // Any failure after the decoder exists frees it, with any copy and output it took.
        if (status != PPMC_OK) {
            ppmc_cm_decoder_free(coder);
            return status;
        }
        *decoder = coder;
        return PPMC_OK;
    }
    cm::ContainerHeader header;
    const ppmc::Code read = cm::readContainerHeader(container, size, header);
    if (ppmc::isError(read)) return lib::statusOf(read);
    const bool image = header.kind == cm::KIND_IMAGE;
    if (info != nullptr) {
        info->kind = image ? PPMC_KIND_IMAGE : PPMC_KIND_BYTES;
        info->width = header.width;
        info->height = header.height;
        info->size = 0;  // the data kind does not say how many bytes it restores
    }
    // Rows may be chosen only from an image, checked as for a banded container: count is compared
    // with height - first so nothing overflows.
    if (!rows.all &&
        (!image || rows.count == 0 || rows.first > header.height || rows.count > header.height - rows.first))
        return PPMC_INVALID_ARGUMENT;
    size_t imageBytes = 0;
    if (image) {
        // For a plain container the limits hold for the whole image, since it is decoded whole
        // even when only some rows are handed out.
        const ppmc::Code within =
            cm::imageBytesWithin(header.width, header.height, maxPixels, maxBytes, imageBytes);
        if (ppmc::isError(within)) return lib::statusOf(within);
    }

    ppmc_cm_decoder* coder = new (std::nothrow) ppmc_cm_decoder();
    if (coder == nullptr) return PPMC_OUT_OF_MEMORY;
    coder->header = header;
    coder->container = container;
    coder->size = size;
    coder->maxBytes = maxBytes;
    coder->firstRow = rows.all ? 0 : rows.first;
    coder->rowCount = rows.all ? header.height : rows.count;
    if (copyContainer) {
        coder->ownCopy = static_cast<uint8_t*>(malloc(size));
        if (coder->ownCopy == nullptr) {
            ppmc_cm_decoder_free(coder);
            return PPMC_OUT_OF_MEMORY;
        }
        memcpy(coder->ownCopy, container, size);
        coder->container = coder->ownCopy;
    }
    if (image) {
        uint8_t lead[cm::PPM_HEADER_MAX_BYTES];
        coder->leadBytes = fileForm ? cm::writePpmHeader(lead, header.width, header.height) : 0;
        coder->imageBytes = imageBytes;
        // Progress runs over PLANES plane rows per image row, the same count the encoder reports.
        coder->rowsTotal = uint64_t(cm::PLANES) * header.height;
        // Zero-filled like every buffer the samples are decoded into; an image
        // without samples needs neither pixels nor a model.
        if (coder->leadBytes + imageBytes != 0) {
            // Output is allocated only when there is something to hold: an image without samples
            // in the pixel-only form gets none.
            coder->output = static_cast<uint8_t*>(calloc(coder->leadBytes + imageBytes, 1));
            if (coder->output == nullptr) {
                ppmc_cm_decoder_free(coder);
                return PPMC_OUT_OF_MEMORY;
            }
            memcpy(coder->output, lead, coder->leadBytes);
        }
        // No model is laid for an image without samples; ppmc_cm_decoder_code_rows then only
        // advances rowsSkipped.
        if (imageBytes != 0) {
            if (!cm::initModel(coder->model)) {
                ppmc_cm_decoder_free(coder);
                return PPMC_OUT_OF_MEMORY;
            }
            coder->modelReady = true;
            const size_t payloadAt = header.payloadAt;
            // The arithmetic decoder reads from the payload to the end of the container, in the
            // decoder's copy or the caller's bytes.
            arith::startDecoder(coder->arith, coder->container + payloadAt, size - payloadAt, &coder->model);
            cm::startDecodeLoop(coder->loop, coder->output + coder->leadBytes, header.width, header.height);
        }
    }
    *decoder = coder;
    return PPMC_OK;
}

}  // namespace lib

extern "C" ppmc_status ppmc_cm_decoder_start(const uint8_t* container, size_t size, uint64_t max_pixels,
                                             uint64_t max_bytes, ppmc_cm_decoder** decoder, ppmc_info* info) {
    return lib::startCmDecoder(container, size, max_pixels, max_bytes, true, false, decoder, info);
}

extern "C" ppmc_status ppmc_cm_decoder_code_rows(ppmc_cm_decoder* decoder, uint32_t rows, uint64_t* done,
                                                 uint64_t* total) {
    if (decoder == nullptr) return PPMC_INVALID_ARGUMENT;
    // After finish, progress reads complete, but the call is refused.
    if (decoder->finished) {
        reportRows(decoder->rowsTotal, decoder->rowsTotal, done, total);
        return PPMC_INVALID_ARGUMENT;
    }
    if (decoder->banded) {
        // Band failures are kept on the banded work and returned from each step.
        cm::stepBandedDecode(decoder->bands, rows);
        reportRows(cm::bandedRowsDone(decoder->bands), decoder->rowsTotal, done, total);
        return lib::statusOf(decoder->bands.failure);
    }
    if (decoder->modelReady) {
        cm::codeRows(decoder->arith, decoder->loop, rows);
    } else {
        // Skipped rows stop at rowsTotal. Example: rowsTotal 0 for a data container leaves 0 rows
        // to skip, so the counter stays 0.
        const uint64_t left = decoder->rowsTotal - decoder->rowsSkipped;
        decoder->rowsSkipped += rows < left ? rows : left;
    }
    reportRows(decoderRowsDone(*decoder), decoder->rowsTotal, done, total);
    return PPMC_OK;
}

namespace lib {

ppmc_status finishCmDecoder(ppmc_cm_decoder* decoder, bool fileForm, ppmc_content* content) {
    if (content != nullptr) *content = {};
    if (decoder == nullptr || content == nullptr || decoder->finished) return PPMC_INVALID_ARGUMENT;
    // The decoder is marked finished before anything can fail, so a failed finish cannot be
    // repeated; its output is freed with the decoder.
    decoder->finished = true;
    const size_t payloadAt = decoder->header.payloadAt;
    if (decoder->header.kind == cm::KIND_DATA) {
        const ppmc::Code status =
            cm::decodeDataPayload(decoder->container + payloadAt, decoder->size - payloadAt,
                                  decoder->maxBytes, content->data, content->size);
        // Bytes restored before damage are content too; other failures leave none.
        if (!ppmc::isError(status) || status == ppmc::Code::DAMAGED_INPUT) content->kind = PPMC_KIND_BYTES;
        return lib::statusOf(status);
    }
    if (decoder->banded) {
        // A band that fails its checksum fails the whole: no pixels are
        // handed out.
        const ppmc::Code status = cm::finishBandedDecode(decoder->bands);
        if (ppmc::isError(status)) return lib::statusOf(status);
    } else if (decoder->modelReady) {
        // The remaining rows are decoded, the model is released at once, and the pixels go back
        // from the coded R, B, G order to R, G, B.
        cm::codeRows(decoder->arith, decoder->loop, UINT64_MAX);
        releaseModelOf(*decoder);
        cm::swapChannels(decoder->output + decoder->leadBytes, decoder->imageBytes);
    }
    // Progress now reads complete for any later call.
    decoder->rowsSkipped = decoder->rowsTotal;
    keepRows(*decoder);
    // The pixels were decoded behind room for the form the decoder was
    // started for; the other form moves them once.
    if (!fileForm && decoder->leadBytes != 0) {
        // The pixel-only form drops lead bytes written for the file form: the pixels move to the
        // front and the buffer keeps its size.
        memmove(decoder->output, decoder->output + decoder->leadBytes, decoder->imageBytes);
        decoder->leadBytes = 0;
    } else if (fileForm && decoder->leadBytes == 0) {
        uint8_t lead[cm::PPM_HEADER_MAX_BYTES];
        const size_t leadBytes = cm::writePpmHeader(lead, decoder->header.width, decoder->header.height);
        uint8_t* grown = static_cast<uint8_t*>(realloc(decoder->output, leadBytes + decoder->imageBytes));
        if (grown == nullptr) return PPMC_OUT_OF_MEMORY;
        memmove(grown + leadBytes, grown, decoder->imageBytes);
        memcpy(grown, lead, leadBytes);
        decoder->output = grown;
        decoder->leadBytes = leadBytes;
    }
    content->kind = PPMC_KIND_IMAGE;
    content->width = decoder->header.width;
    // The height handed out is the number of rows kept, which for a row range is less than the
    // image's.
    content->height = decoder->rowCount;
    content->data = decoder->output;
    content->size = decoder->leadBytes + decoder->imageBytes;
    // The output now belongs to content, so ppmc_cm_decoder_free does not free it.
    decoder->output = nullptr;
    return PPMC_OK;
}

}  // namespace lib

extern "C" ppmc_status ppmc_cm_decoder_start_file(const uint8_t* container, size_t size, uint64_t max_pixels,
                                                  uint64_t max_bytes, ppmc_cm_decoder** decoder,
                                                  ppmc_info* info) {
    // The container is copied and an image is decoded behind room for its PPM header, so finishing
    // as a file moves nothing.
    return lib::startCmDecoder(container, size, max_pixels, max_bytes, true, true, decoder, info);
}

extern "C" ppmc_status ppmc_cm_decoder_finish(ppmc_cm_decoder* decoder, ppmc_content* content) {
    // The pixel-only finish; a decoder started for the file form moves its pixels once to drop the
    // header.
    return lib::finishCmDecoder(decoder, false, content);
}

extern "C" ppmc_status ppmc_cm_decoder_finish_file(ppmc_cm_decoder* decoder, uint8_t** out,
                                                   size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (out == nullptr || out_size == nullptr) return PPMC_INVALID_ARGUMENT;
    ppmc_content content{};
    // The buffer and size are handed over whatever the status, so a damaged data container's
    // restored bytes reach the caller.
    const ppmc_status status = lib::finishCmDecoder(decoder, true, &content);
    *out = content.data;
    *out_size = content.size;
    return status;
}

extern "C" void ppmc_cm_decoder_free(ppmc_cm_decoder* decoder) {
    if (decoder == nullptr) return;
    // Each release copes with work never started, and output is null after a successful finish, so
    // this works in any state.
    releaseModelOf(*decoder);
    cm::releaseBandedDecode(decoder->bands);
    free(decoder->output);
    free(decoder->ownCopy);
    delete decoder;
}
