/*
 * Encodes and decodes the bands of a banded container, each band with its own model, arithmetic
 * coder and row loop, spread over a task pool. The start calls lay out the bands and coders. Each
 * step shares a budget of plane rows between the first `threads` unfinished bands through
 * runInFlight, which calls encodeBandRows or decodeBandRows. A coder sets up its model on its
 * first rows and releases it once its loop reaches PLANES. The finish calls run to the end, and
 * encoding then joins the table and the streams into one buffer; the first failure stays in
 * work.failure and turns later steps into no-ops.
 */
#include "band_coding.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "image_buffer.h"

namespace cm {

namespace {

// Bytes of a band: width x 3 per row times its rows, e.g. width 100 and 10 rows give 3000.
size_t bandBytes(uint32_t width, const Band& band) { return size_t(width) * 3 * band.rows; }

// Byte offset of a band in a buffer whose first row is originRow. Encoding passes 0, the whole
// image; decoding passes the range's first row, since output starts there. Example: width 100,
// firstRow 20, origin 10 gives 3000.
size_t bandStart(uint32_t width, const Band& band, uint32_t originRow) {
    return size_t(width) * 3 * (band.firstRow - originRow);
}

// Progress in plane rows, the unit of bandedRowsTotal: a finished band counts PLANES x rows, a
// started one its loop position, an unstarted one nothing.
template <typename Coder>
uint64_t rowsDoneOf(const Coder* coders, const Band* bands, uint32_t count) {
    uint64_t done = 0;
    for (uint32_t b = 0; b < count; b++) {
        if (coders[b].done)
            done += uint64_t(PLANES) * bands[b].rows;
        else if (coders[b].started)
            done += rowsDone(coders[b].loop.plane, coders[b].loop.row, coders[b].loop.height);
    }
    return done;
}

// Runs code(band, rows) on the bands in flight, one task each, sharing rows
// between them; rows UINT64_MAX goes on until every band is done. Stops at
// the first band that fails, whose code it returns.
template <typename Coder, typename Step>
Code runInFlight(Coder* coders, uint32_t count, unsigned threads, platform::TaskPool* pool, uint64_t rows,
                 const Step& code) {
    // UINT64_MAX hands each band an unlimited share and repeats rounds until no band is left.
    const bool toTheEnd = rows == UINT64_MAX;
    do {
        uint32_t flight[platform::MAX_THREADS];
        uint32_t n = 0;
        // Bands enter flight in order, and at most `threads` of them, so flight must hold threads
        // entries and threads must not exceed platform::MAX_THREADS.
        for (uint32_t b = 0; b < count && n < threads; b++)
            if (!coders[b].done) flight[n++] = b;
        if (n == 0) break;
        // A finite budget is split evenly and the remainder goes to the first tasks: rows 10 over
        // n 3 gives share 3 and extra 1, so the tasks get 4, 3 and 3.
        const uint64_t share = toTheEnd ? UINT64_MAX : rows / n;
        const uint64_t extra = toTheEnd ? 0 : rows % n;
        // Each task writes only the coder of its own band, so the tasks share no state that needs
        // a lock.
        platform::runTasks(pool, n, n, [&](size_t i, unsigned) {
            const uint64_t mine = share + (i < extra ? 1 : 0);
            // With fewer rows than bands in flight some shares are 0, and those bands are left
            // unstarted rather than having a model laid for nothing.
            if (mine != 0) code(flight[i], mine);
        });
        // Failures are read only after every task of the round has returned; the first in flight
        // order is the one reported.
        for (uint32_t i = 0; i < n; i++)
            if (isError(coders[flight[i]].failure)) return coders[flight[i]].failure;
    } while (toTheEnd);
    return Code::OK;
}

// The thread count is capped at the band count. A pool is made only for more than one thread, and
// a failed createTaskPool also yields a null pool and so 1.
unsigned threadsFor(unsigned requested, uint32_t bands, platform::TaskPool*& pool) {
    unsigned threads = platform::threadBudget(requested);
    if (threads > bands) threads = bands;
    pool = threads > 1 ? platform::createTaskPool() : nullptr;
    // Without a pool the bands are coded in turn, one model at a time.
    return pool != nullptr ? threads : 1;
}

void encodeBandRows(BandedEncode& work, uint32_t b, uint64_t rows) {
    BandEncoder& coder = work.coders[b];
    const Band& band = work.bands[b];
    // The model is laid only on a band's first rows, which keeps the models alive limited to the
    // bands in flight.
    if (!coder.started) {
        if (!initModel(coder.model)) {
            coder.failure = Code::OUT_OF_MEMORY;
            return;
        }
        const uint8_t noLead = 0;
        const Code started = arith::startEncoder(coder.arith, &coder.model, &noLead, 0);
        if (isError(started)) {
            // The model is freed here because started stays false, and releaseBandedEncode skips
            // coders that never started.
            releaseModel(coder.model);
            coder.failure = started;
            return;
        }
        startEncodeLoop(coder.loop, work.image + bandStart(work.width, band, 0), work.width, band.rows);
        coder.started = true;
    }
    codeRows(coder.arith, coder.loop, rows);
    // The loop's plane reaching PLANES means every plane of the band is coded. The stream is
    // flushed and the model freed at once so that a later band can take its place.
    if (coder.loop.plane == PLANES) {
        coder.failure = arith::flushEncoder(coder.arith);
        releaseModel(coder.model);
        coder.done = true;
    } else {
        // Mid-band, the coder's own failure is copied so that runInFlight sees it after the round.
        coder.failure = coder.arith.failure;
    }
}

// i indexes the range's coders from 0, while work.bands holds the whole table and so is indexed
// from firstBand.
void decodeBandRows(BandedDecode& work, uint32_t i, uint64_t rows) {
    BandDecoder& coder = work.coders[i];
    const Band& band = work.bands[work.firstBand + i];
    uint8_t* pixels = work.output + bandStart(work.width, band, work.bands[work.firstBand].firstRow);
    if (!coder.started) {
        if (!initModel(coder.model)) {
            coder.failure = Code::OUT_OF_MEMORY;
            return;
        }
        arith::startDecoder(coder.arith, work.container + band.offset, size_t(band.size), &coder.model);
        startDecodeLoop(coder.loop, pixels, work.width, band.rows);
        coder.started = true;
    }
    codeRows(coder.arith, coder.loop, rows);
    if (coder.loop.plane == PLANES) {
        releaseModel(coder.model);
        coder.done = true;
        // The pixels are decoded in the model's channel order. They are swapped to the file's
        // order before the checksum, which was taken in that order. A mismatch still marks the
        // band done, but with DAMAGED_INPUT.
        const size_t bytes = bandBytes(work.width, band);
        swapChannels(pixels, bytes);
        if (pixelChecksum(pixels, bytes) != band.checksum) coder.failure = Code::DAMAGED_INPUT;
    }
}

}  // namespace

Code startBandedEncode(BandedEncode& work, const uint8_t* image, uint32_t width, uint32_t height,
                       uint32_t bands, unsigned threads) {
    // Resetting first lets releaseBandedEncode run on a half-built work after either allocation
    // fails.
    work = {};
    work.image = image;
    work.width = width;
    work.height = height;
    work.bandCount = chooseBands(bands, width, height);
    // calloc leaves each band's offset and size at 0 until finishBandedEncode fills the sizes.
    work.bands = static_cast<Band*>(calloc(work.bandCount, sizeof(Band)));
    // new, not calloc: the model's vectors need its 64-byte alignment.
    work.coders = new (std::nothrow) BandEncoder[work.bandCount]();
    if (work.bands == nullptr || work.coders == nullptr) {
        releaseBandedEncode(work);
        return Code::OUT_OF_MEMORY;
    }
    for (uint32_t b = 0; b < work.bandCount; b++) {
        Band& band = work.bands[b];
        band.firstRow = bandFirstRow(height, work.bandCount, b);
        band.rows = bandRows(height, work.bandCount, b);
        // The checksum is taken in file order straight from the model-order image, so a decoder
        // can compare it after swapChannels.
        band.checksum = pixelChecksumModelOrder(image + bandStart(width, band, 0), bandBytes(width, band));
    }
    work.firstBand = 0;
    work.endBand = work.bandCount;
    work.requestedThreads = threads;
    work.threads = threadsFor(threads, work.bandCount, work.pool);
    return Code::OK;
}

// The pool is rebuilt for the narrower range from the originally requested count, so the threads
// never exceed the selected bands.
void selectBandedEncode(BandedEncode& work, uint32_t firstBand, uint32_t endBand) {
    work.firstBand = firstBand;
    work.endBand = endBand;
    platform::freeTaskPool(work.pool);
    work.threads = threadsFor(work.requestedThreads, endBand - firstBand, work.pool);
}

void stepBandedEncode(BandedEncode& work, uint64_t rows) {
    // A failure is sticky: no further rows are coded after it.
    if (isError(work.failure)) return;
    work.failure = runInFlight(
        work.coders + work.firstBand, work.endBand - work.firstBand, work.threads, work.pool, rows,
        [&](uint32_t i, uint64_t share) { encodeBandRows(work, work.firstBand + i, share); });
}

uint64_t bandedRowsDone(const BandedEncode& work) {
    return rowsDoneOf(work.coders + work.firstBand, work.bands + work.firstBand,
                      work.endBand - work.firstBand);
}

uint64_t bandedRowsTotal(const BandedEncode& work) {
    uint64_t rows = 0;
    for (uint32_t b = work.firstBand; b < work.endBand; b++) rows += work.bands[b].rows;
    return uint64_t(PLANES) * rows;
}

Code finishBandedEncode(BandedEncode& work, uint8_t*& out, size_t& outSize) {
    out = nullptr;
    outSize = 0;
    stepBandedEncode(work, UINT64_MAX);
    if (isError(work.failure)) return work.failure;
    const uint32_t count = work.endBand - work.firstBand;
    // An upper bound on the container: the longest table plus every stream. The realloc below
    // trims it to the bytes actually written.
    size_t total = bandedTableMaxBytes(count);
    for (uint32_t b = work.firstBand; b < work.endBand; b++) {
        work.bands[b].size = work.coders[b].arith.out.size;
        total += work.coders[b].arith.out.size;
    }
    uint8_t* container = static_cast<uint8_t*>(malloc(total));
    // The streams stay with their coders on this failure, so releaseBandedEncode still frees them.
    if (container == nullptr) return Code::OUT_OF_MEMORY;
    // The container's height is the selected bands' rows alone, so a selected range reads as an
    // image of just those rows.
    const uint32_t rows = uint32_t(bandedRowsTotal(work) / PLANES);
    size_t at = writeBandedTable(container, work.width, rows, count, work.bands + work.firstBand);
    for (uint32_t b = work.firstBand; b < work.endBand; b++) {
        const platform::OutputBuffer& stream = work.coders[b].arith.out;
        memcpy(container + at, stream.bytes, stream.size);
        at += stream.size;
        arith::releaseEncoder(work.coders[b].arith);
    }
    // If shrinking fails, the original block is still valid and is returned at its larger size.
    uint8_t* fitted = static_cast<uint8_t*>(realloc(container, at));
    out = fitted != nullptr ? fitted : container;
    outSize = at;
    return Code::OK;
}

void releaseBandedEncode(BandedEncode& work) {
    for (uint32_t b = 0; work.coders != nullptr && b < work.bandCount; b++) {
        BandEncoder& coder = work.coders[b];
        if (!coder.started) continue;
        // Done coders have already freed their models, and unstarted ones never laid any.
        if (!coder.done) releaseModel(coder.model);
        arith::releaseEncoder(coder.arith);
    }
    platform::freeTaskPool(work.pool);
    delete[] work.coders;
    free(work.bands);
    work = {};
}

// The band table becomes the work's, freed by releaseBandedDecode, even when this call fails.
Code startBandedDecode(BandedDecode& work, const uint8_t* container, uint32_t width, Band* bands,
                       uint32_t firstBand, uint32_t endBand, uint8_t* output, unsigned threads) {
    work = {};
    work.container = container;
    work.width = width;
    work.bands = bands;
    work.firstBand = firstBand;
    work.endBand = endBand;
    work.output = output;
    // Decode coders are one per band of the range, indexed from 0, unlike the encode side.
    work.coders = new (std::nothrow) BandDecoder[endBand - firstBand]();
    if (work.coders == nullptr) {
        releaseBandedDecode(work);
        return Code::OUT_OF_MEMORY;
    }
    work.threads = threadsFor(threads, endBand - firstBand, work.pool);
    return Code::OK;
}

void setBandedDecodeThreads(BandedDecode& work, unsigned threads) {
    platform::freeTaskPool(work.pool);
    work.threads = threadsFor(threads, work.endBand - work.firstBand, work.pool);
}

void stepBandedDecode(BandedDecode& work, uint64_t rows) {
    if (isError(work.failure)) return;
    work.failure = runInFlight(work.coders, work.endBand - work.firstBand, work.threads, work.pool, rows,
                               [&](uint32_t i, uint64_t share) { decodeBandRows(work, i, share); });
}

// Coders start at the range while bands start at the whole table, so the table is offset by
// firstBand to pair them.
uint64_t bandedRowsDone(const BandedDecode& work) {
    return rowsDoneOf(work.coders, work.bands + work.firstBand, work.endBand - work.firstBand);
}

uint64_t bandedRowsTotal(const BandedDecode& work) {
    uint64_t rows = 0;
    for (uint32_t b = work.firstBand; b < work.endBand; b++) rows += work.bands[b].rows;
    return uint64_t(PLANES) * rows;
}

Code finishBandedDecode(BandedDecode& work) {
    // The result includes DAMAGED_INPUT from any band whose checksum failed.
    stepBandedDecode(work, UINT64_MAX);
    return work.failure;
}

void releaseBandedDecode(BandedDecode& work) {
    for (uint32_t i = 0; work.coders != nullptr && i < work.endBand - work.firstBand; i++)
        if (work.coders[i].started && !work.coders[i].done) releaseModel(work.coders[i].model);
    platform::freeTaskPool(work.pool);
    delete[] work.coders;
    free(work.bands);
    work = {};
}

}  // namespace cm
