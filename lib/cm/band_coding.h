// Coding the bands of a banded container (cm_banded.h) on several threads.
// Each band is coded from a fresh model exactly as an image of its rows, so
// the bands are independent: which thread codes a band, and in how many
// steps, changes nothing in the bytes. The bands in flight are the first
// `threads` unfinished ones; each holds its own model (about 100 MB of
// address space), so the models alive are never more than the threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arith.h"
#include "cm_banded.h"
#include "code_image.h"
#include "error_code.h"
#include "model.h"
#include "threads.h"

namespace cm {

struct BandEncoder {
    Model model;
    arith::ArithEncoder arith;
    EncodeLoop loop;
    bool started;  // model and coder laid
    bool done;     // stream flushed, model released
    Code failure;
};

struct BandDecoder {
    Model model;
    arith::ArithDecoder arith;
    DecodeLoop loop;
    bool started;
    bool done;  // pixels in the file's order and checked
    Code failure;
};

// The bands of one image being encoded. image is width x 3 x height bytes in
// the model's channel order (image_buffer.h) and must stay until the end.
// Only bands [firstBand, endBand) are coded: all of them unless a caller
// that splits the bands between workers selects some.
struct BandedEncode {
    const uint8_t* image;
    uint32_t width;
    uint32_t height;
    uint32_t bandCount;
    Band* bands;  // rows and checksums from the start, sizes when done
    BandEncoder* coders;
    uint32_t firstBand;
    uint32_t endBand;
    unsigned requestedThreads;
    unsigned threads;
    platform::TaskPool* pool;  // null for one thread
    Code failure;
};

// Lays out `bands` bands (chooseBands) and checksums their pixels; no model
// is laid yet. threads as the library's calls take it (0: every processor).
Code startBandedEncode(BandedEncode& work, const uint8_t* image, uint32_t width, uint32_t height,
                       uint32_t bands, unsigned threads);
// Codes only bands [firstBand, endBand), before the first step; the
// container then holds an image of their rows alone, in those bands.
void selectBandedEncode(BandedEncode& work, uint32_t firstBand, uint32_t endBand);
// Codes up to rows more plane rows, spread over the bands in flight.
void stepBandedEncode(BandedEncode& work, uint64_t rows);
uint64_t bandedRowsDone(const BandedEncode& work);
uint64_t bandedRowsTotal(const BandedEncode& work);
// Codes what remains and assembles the container of the selected bands
// (out from malloc).
Code finishBandedEncode(BandedEncode& work, uint8_t*& out, size_t& outSize);
void releaseBandedEncode(BandedEncode& work);

// The bands [firstBand, endBand) of a container whose table has been read,
// decoded into output: width x 3 bytes per row from the first band's first
// row on, in the file's channel order once done.
struct BandedDecode {
    const uint8_t* container;  // must stay until the end
    uint32_t width;
    Band* bands;  // the whole table, owned
    uint32_t firstBand;
    uint32_t endBand;
    uint8_t* output;
    BandDecoder* coders;  // one per band of the range
    unsigned threads;
    platform::TaskPool* pool;
    Code failure;  // DAMAGED_INPUT once a band fails its checksum
};

// Takes the table (from malloc) and prepares the range's coders; output is
// the caller's, zero-filled.
Code startBandedDecode(BandedDecode& work, const uint8_t* container, uint32_t width, Band* bands,
                       uint32_t firstBand, uint32_t endBand, uint8_t* output, unsigned threads);
// Another thread count, before the first step.
void setBandedDecodeThreads(BandedDecode& work, unsigned threads);
void stepBandedDecode(BandedDecode& work, uint64_t rows);
uint64_t bandedRowsDone(const BandedDecode& work);
uint64_t bandedRowsTotal(const BandedDecode& work);
// Decodes what remains; Code::DAMAGED_INPUT when any band's pixels do not
// match its checksum.
Code finishBandedDecode(BandedDecode& work);
void releaseBandedDecode(BandedDecode& work);

}  // namespace cm
