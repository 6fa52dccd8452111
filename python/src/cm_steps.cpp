#include "cm_steps.h"

#include <algorithm>
#include <memory>

#include "codec_error.h"
#include "ppmcodecs/ppmcodecs.h"
#include "results.h"

namespace python {

namespace {

// Samples per step: about 60 ms of coding, short enough for Ctrl-C to feel
// immediate, long enough for the pauses between steps to cost nothing.
constexpr uint32_t STEP_SAMPLES = 1u << 16;

struct EncoderFree {
    void operator()(ppmc_cm_encoder* encoder) const { ppmc_cm_encoder_free(encoder); }
};
struct DecoderFree {
    void operator()(ppmc_cm_decoder* decoder) const { ppmc_cm_decoder_free(decoder); }
};

// The width comes from the container; one without columns still steps.
uint32_t rowsPerStep(uint32_t width) {
    return width == 0 ? STEP_SAMPLES : std::max<uint32_t>(1, STEP_SAMPLES / width);
}

// With the GIL held between two steps: a pending signal (Ctrl-C) raises its
// exception, then progress is told how far the coding has come.
void betweenSteps(py::handle progress, uint64_t done, uint64_t total) {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!progress.is_none()) progress(done, total);
}

}  // namespace

void checkProgress(py::handle progress) {
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress must be a callable taking (done, total), or None");
}

namespace {

using Encoder = std::unique_ptr<ppmc_cm_encoder, EncoderFree>;

// Codes rows at a time, with the GIL released during each step and progress
// reported between steps, until the coder has coded every row. A coder
// without rows (the data kind, an image without samples) returns at once.
template <typename Coder>
void codeAllRows(Coder* coder, ppmc_status (*step)(Coder*, uint32_t, uint64_t*, uint64_t*), uint32_t rows,
                 py::handle progress) {
    for (;;) {
        uint64_t done = 0;
        uint64_t total = 0;
        ppmc_status status;
        {
            py::gil_scoped_release unlocked;
            status = step(coder, rows, &done, &total);
        }
        check(status);
        if (total == 0) return;
        betweenSteps(progress, done, total);
        if (done >= total) return;
    }
}

// Runs a started encoder to the end, rows at a time, and hands out the
// container. An encoder of the data kind has no rows: finish codes it.
py::bytes finishInSteps(Encoder encoder, uint32_t rows, py::handle progress) {
    codeAllRows(encoder.get(), ppmc_cm_encoder_code_rows, rows, progress);
    ppmc_status status;
    uint8_t* out = nullptr;
    size_t outSize = 0;
    {
        py::gil_scoped_release unlocked;
        status = ppmc_cm_encoder_finish(encoder.get(), &out, &outSize);
    }
    LibraryBytes owned(out);
    check(status);
    return takeBytes(owned.release(), outSize);
}

}  // namespace

py::bytes encodeImageInSteps(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height,
                             BandChoice bands, unsigned threads, py::handle progress) {
    checkProgress(progress);
    ppmc_cm_encoder* started = nullptr;
    ppmc_status status;
    {
        py::gil_scoped_release unlocked;
        status = ppmc_cm_encoder_start(pixels, stride, width, height, &started);
        if (status == PPMC_OK && bands.banded)
            status = ppmc_cm_encoder_set_bands(started, bands.bands, threads);
    }
    Encoder encoder(started);
    check(status);
    return finishInSteps(std::move(encoder), rowsPerStep(width), progress);
}

py::bytes encodeFileInSteps(const uint8_t* file, size_t size, uint8_t* writable, BandChoice bands,
                            unsigned threads, py::handle progress) {
    checkProgress(progress);
    ppmc_cm_encoder* started = nullptr;
    ppmc_status status;
    uint64_t total = 0;
    {
        py::gil_scoped_release unlocked;
        status = writable != nullptr ? ppmc_cm_encoder_start_file_in_place(writable, size, &started)
                                     : ppmc_cm_encoder_start_file(file, size, &started);
        if (status == PPMC_OK && bands.banded)
            status = ppmc_cm_encoder_set_bands(started, bands.bands, threads);
        // No rows coded: only the count, 3 x height for an image.
        if (status == PPMC_OK) status = ppmc_cm_encoder_code_rows(started, 0, nullptr, &total);
    }
    Encoder encoder(started);
    check(status);
    // The width is not handed out; the file's size over the rows is at least
    // the width (more when bytes follow the pixels, which only shortens the
    // steps).
    const uint64_t width = total == 0 ? 1 : std::max<uint64_t>(1, size / total);
    return finishInSteps(std::move(encoder), rowsPerStep(uint32_t(std::min<uint64_t>(width, UINT32_MAX))),
                         progress);
}

py::object decodeInSteps(const ByteView& container, uint64_t maxPixels, uint64_t maxBytes, unsigned threads,
                         py::handle progress, DecodedForm form) {
    checkProgress(progress);
    ppmc_cm_decoder* started = nullptr;
    ppmc_info info{};
    ppmc_status status;
    {
        py::gil_scoped_release unlocked;
        // A decoder started for the file form lays the pixels behind room
        // for the PPM header, so finishing hands out the file without a copy.
        status = form == DecodedForm::FILE ? ppmc_cm_decoder_start_file(container.data(), container.size(),
                                                                        maxPixels, maxBytes, &started, &info)
                                           : ppmc_cm_decoder_start(container.data(), container.size(),
                                                                   maxPixels, maxBytes, &started, &info);
        if (status == PPMC_OK) status = ppmc_cm_decoder_set_threads(started, threads);
    }
    std::unique_ptr<ppmc_cm_decoder, DecoderFree> decoder(started);
    check(status);

    if (info.kind == PPMC_KIND_IMAGE)
        codeAllRows(decoder.get(), ppmc_cm_decoder_code_rows, rowsPerStep(info.width), progress);

    if (form == DecodedForm::FILE) {
        uint8_t* out = nullptr;
        size_t outSize = 0;
        {
            py::gil_scoped_release unlocked;
            status = ppmc_cm_decoder_finish_file(decoder.get(), &out, &outSize);
        }
        if (status != PPMC_OK) raiseWithPartial(status, info.kind, out, outSize);
        return takeBytes(out, outSize);
    }
    ppmc_content content{};
    {
        py::gil_scoped_release unlocked;
        status = ppmc_cm_decoder_finish(decoder.get(), &content);
    }
    if (status != PPMC_OK) raiseWithPartial(status, info.kind, content.data, content.size);
    return takeContent(content);
}

py::object decodeRows(const ByteView& container, RowChoice rows, uint64_t maxPixels, uint64_t maxBytes,
                      unsigned threads) {
    ppmc_content content{};
    ppmc_status status;
    {
        py::gil_scoped_release unlocked;
        status = ppmc_cm_decode_rows(container.data(), container.size(), rows.first, rows.count, maxPixels,
                                     maxBytes, threads, &content);
    }
    if (status != PPMC_OK) raiseWithPartial(status, content.kind, content.data, content.size);
    return takeContent(content);
}

}  // namespace python
