// The CM coder objects behind the stepwise calls, and the one way of starting
// a decoder that the one-shot calls share with them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arith.h"
#include "band_coding.h"
#include "cm_container.h"
#include "code_image.h"
#include "model.h"
#include "ppmcodecs/ppmcodecs.h"
#include "status.h"

struct ppmc_cm_encoder {
    cm::Model model;  // its tables are this encoder's alone, laid at the first coding step
    bool modelReady;
    arith::ArithEncoder arith;
    cm::EncodeLoop loop;
    // The pixels in channels R, B, G: the encoder's copy, or the caller's
    // file rearranged (borrowed), put back when the encoder lets it go.
    uint8_t* image;
    bool imageBorrowed;
    // The data kind codes the bytes in one go when finished: the caller's,
    // or dataCopy.
    bool dataKind;
    const uint8_t* data;
    uint8_t* dataCopy;
    size_t dataSize;
    ppmc::Code failure;  // OUT_OF_MEMORY once the stream is lost
    bool finished;       // the container was handed out
    // The image coded as a banded container instead (ppmc_cm_encoder_set_bands).
    bool banded;
    cm::BandedEncode bands;
};

struct ppmc_cm_decoder {
    cm::ContainerHeader header;
    const uint8_t* container;  // ownCopy, or the caller's bytes for a one-shot call
    size_t size;
    uint8_t* ownCopy;
    uint64_t maxBytes;
    // Image kind: the output holds lead bytes (cmdec's PPM header for the
    // file form, none otherwise), then the pixels.
    uint8_t* output;
    size_t leadBytes;
    size_t imageBytes;
    uint64_t rowsTotal;
    uint64_t rowsSkipped;  // rows of an image without samples, which need no coding
    bool modelReady;
    bool finished;
    cm::Model model;
    arith::ArithDecoder arith;
    cm::DecodeLoop loop;
    // A banded container: its bands that hold rows [firstRow, firstRow +
    // rowCount), decoded into output behind the lead bytes, then those rows
    // moved to the front.
    bool banded;
    cm::BandedDecode bands;
    uint32_t firstRow;
    uint32_t rowCount;
};

namespace lib {

// ppmc_cm_decoder_start, with two choices the one-shot calls make: whether
// the container is copied (the caller's bytes outlive a one-shot call) and
// whether an image is delivered as cmdec's file, PPM header first.
ppmc_status startCmDecoder(const uint8_t* container, size_t size, uint64_t maxPixels, uint64_t maxBytes,
                           bool copyContainer, bool fileForm, ppmc_cm_decoder** decoder, ppmc_info* info);

// The rows a decoder hands out: all of them, or a run of them, which for a
// banded container decodes only the bands that hold them.
struct RowRange {
    bool all;
    uint32_t first;
    uint32_t count;
};

// startCmDecoder for some rows, on threads (0: every processor).
ppmc_status startCmRowsDecoder(const uint8_t* container, size_t size, uint64_t maxPixels, uint64_t maxBytes,
                               bool copyContainer, bool fileForm, RowRange rows, unsigned threads,
                               ppmc_cm_decoder** decoder, ppmc_info* info);

// The banded part of startCmRowsDecoder, on a decoder whose container is
// set: reads and checks the whole table, applies the limits to the rows of
// the bands it decodes, and takes the output.
ppmc_status startBandedDecoder(ppmc_cm_decoder& decoder, uint64_t maxPixels, uint64_t maxBytes, bool fileForm,
                               RowRange rows, unsigned threads, ppmc_info* info);

// ppmc_cm_decoder_finish (fileForm false) and ppmc_cm_decoder_finish_file
// (true) on a decoder from either start.
ppmc_status finishCmDecoder(ppmc_cm_decoder* decoder, bool fileForm, ppmc_content* content);

}  // namespace lib
