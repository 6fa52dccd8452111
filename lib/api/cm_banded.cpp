// The CM calls for the banded container: encoders set to code bands, decoders
// on threads, decoding some rows, and the band table read alone. The
// stepwise coders (cm_stepwise.cpp) carry the bands' work between steps.
#include <cstdlib>
#include <cstring>

#include "cm_coders.h"
#include "ppm_header.h"

namespace {

// The bands that hold rows [first, first + count).
void bandsHolding(const cm::Band* bands, uint32_t count, uint32_t first, uint32_t rows, uint32_t& from,
                  uint32_t& to) {
    // Skips every band that ends at or before row first, then extends to past the last band that
    // starts before first + rows. Example: bands of 10 rows starting at 0, 10, 20 and 30, first
    // 12, rows 10: band 0 ends at 10 ≤ 12, so from is 1; bands 1 and 2 start below 22, so to is 3.
    from = 0;
    while (bands[from].firstRow + bands[from].rows <= first) from++;
    to = from;
    while (to < count && bands[to].firstRow < first + rows) to++;
}

// The header and checkBandTableRoom are checked before calloc, so a band count the container
// cannot hold never becomes an allocation. On success the caller owns bands and frees them; on any
// failure bands is null.
ppmc::Code readTable(const uint8_t* container, size_t size, cm::BandedHeader& header, cm::Band*& bands) {
    bands = nullptr;
    ppmc::Code status = cm::readBandedHeader(container, size, header);
    if (!ppmc::isError(status)) status = cm::checkBandTableRoom(header, size);
    if (ppmc::isError(status)) return status;
    bands = static_cast<cm::Band*>(calloc(header.bands, sizeof(cm::Band)));
    if (bands == nullptr) return ppmc::Code::OUT_OF_MEMORY;
    const ppmc::Code table = cm::readBandTable(container, size, header, bands);
    // A table that fails to read is freed here, so the caller has nothing to release.
    if (ppmc::isError(table)) {
        free(bands);
        bands = nullptr;
    }
    return table;
}

ppmc_status decodeWith(const uint8_t* container, size_t size, uint64_t maxPixels, uint64_t maxBytes,
                       bool fileForm, lib::RowRange rows, unsigned threads, ppmc_content* content) {
    // The one-shot form for the threaded and row calls: the container is borrowed, not copied, and
    // the decoder is freed before return after its output has moved into content.
    ppmc_cm_decoder* decoder = nullptr;
    ppmc_status status = lib::startCmRowsDecoder(container, size, maxPixels, maxBytes, false, fileForm, rows,
                                                 threads, &decoder, nullptr);
    if (status == PPMC_OK) status = lib::finishCmDecoder(decoder, fileForm, content);
    ppmc_cm_decoder_free(decoder);
    return status;
}

}  // namespace

namespace lib {

ppmc_status startBandedDecoder(ppmc_cm_decoder& decoder, uint64_t maxPixels, uint64_t maxBytes, bool fileForm,
                               RowRange rows, unsigned threads, ppmc_info* info) {
    // The header is read and info filled in before the rows are checked, so a caller that asks for
    // a bad range still learns the image's size.
    cm::BandedHeader header;
    ppmc::Code status = cm::readBandedHeader(decoder.container, decoder.size, header);
    if (ppmc::isError(status)) return lib::statusOf(status);
    if (info != nullptr) {
        info->kind = PPMC_KIND_IMAGE;
        info->width = header.width;
        info->height = header.height;
    }
    // The count is compared with height - first rather than first + count so the test cannot
    // overflow in 32 bits. Example: height 100, first 90, count 20 gives 20 > 10, which is
    // rejected; first equal to height leaves room 0, and any count is rejected.
    if (!rows.all &&
        (rows.count == 0 || rows.first > header.height || rows.count > header.height - rows.first))
        return PPMC_INVALID_ARGUMENT;
    decoder.banded = true;
    decoder.header.kind = cm::KIND_BANDED;
    decoder.header.width = header.width;
    decoder.header.height = header.height;
    decoder.firstRow = rows.all ? 0 : rows.first;
    decoder.rowCount = rows.all ? header.height : rows.count;
    // The limits hold for the rows decoded, checked before the table takes
    // memory: whole bands, at least the rows asked for.
    size_t bytes;
    // This first check covers only the rows asked for, so a request already over the limits fails
    // before the table is allocated; bytes is not used afterwards.
    status = cm::imageBytesWithin(header.width, decoder.rowCount, maxPixels, maxBytes, bytes);
    if (ppmc::isError(status)) return lib::statusOf(status);
    cm::Band* bands;
    status = readTable(decoder.container, decoder.size, header, bands);
    if (ppmc::isError(status)) return lib::statusOf(status);
    uint32_t from;
    uint32_t to;
    bandsHolding(bands, header.bands, decoder.firstRow, decoder.rowCount, from, to);
    // Decoded rows run from the first row of band from to the end of band to - 1. In the example
    // above that is 20 + 10 - 10 = 20 rows, rows 10 to 29, while the caller asked for 10.
    const uint32_t decodedRows = bands[to - 1].firstRow + bands[to - 1].rows - bands[from].firstRow;
    // The limits are checked again on the whole bands that will be decoded, and imageBytes becomes
    // the size of their pixels; keepRows later cuts this down to the rows asked for.
    status = cm::imageBytesWithin(header.width, decodedRows, maxPixels, maxBytes, decoder.imageBytes);
    if (ppmc::isError(status)) {
        free(bands);
        return lib::statusOf(status);
    }
    uint8_t lead[cm::PPM_HEADER_MAX_BYTES];
    // The PPM header is written in front of the pixels now so that, in the file form,
    // finishCmDecoder need not move them.
    decoder.leadBytes = fileForm ? cm::writePpmHeader(lead, header.width, header.height) : 0;
    // calloc zero-fills the buffer the bands are decoded into, as with every buffer samples are
    // decoded into.
    decoder.output = static_cast<uint8_t*>(calloc(decoder.leadBytes + decoder.imageBytes, 1));
    if (decoder.output == nullptr) {
        free(bands);
        return PPMC_OUT_OF_MEMORY;
    }
    memcpy(decoder.output, lead, decoder.leadBytes);
    // startBandedDecode takes the band table, so it is not freed on this or any later path. On
    // failure the output stays on the decoder, which the caller frees.
    status = cm::startBandedDecode(decoder.bands, decoder.container, header.width, bands, from, to,
                                   decoder.output + decoder.leadBytes, threads);
    if (ppmc::isError(status)) return lib::statusOf(status);  // the table went with the bands' work
    // rowsTotal comes from the banded work and is the total that ppmc_cm_decoder_code_rows reports
    // progress against.
    decoder.rowsTotal = cm::bandedRowsTotal(decoder.bands);
    return PPMC_OK;
}

}  // namespace lib

extern "C" ppmc_status ppmc_cm_encoder_set_bands(ppmc_cm_encoder* encoder, uint32_t bands, unsigned threads) {
    // Bands can be set only before the encoder is finished; bands above PPMC_CM_MAX_BANDS are
    // refused.
    if (encoder == nullptr || bands > PPMC_CM_MAX_BANDS || encoder->finished) return PPMC_INVALID_ARGUMENT;
    // Input that is not an image is stored as data, which has no bands.
    if (encoder->dataKind) return PPMC_OK;
    // Refused once coding has begun, whether the plain model has been laid or a banded encoder has
    // coded a row; before that, a second call replaces the first.
    if (encoder->modelReady || (encoder->banded && cm::bandedRowsDone(encoder->bands) != 0))
        return PPMC_INVALID_ARGUMENT;
    // The previous banded work is released and banded cleared first, so if the new start fails the
    // encoder is left as a plain one.
    cm::releaseBandedEncode(encoder->bands);
    encoder->banded = false;
    const ppmc::Code status = cm::startBandedEncode(encoder->bands, encoder->image, encoder->loop.width,
                                                    encoder->loop.height, bands, threads);
    // banded is set only when startBandedEncode succeeded; on failure its status is returned and
    // the encoder still codes plainly.
    encoder->banded = !ppmc::isError(status);
    return lib::statusOf(status);
}

extern "C" ppmc_status ppmc_cm_decoder_set_threads(ppmc_cm_decoder* decoder, unsigned threads) {
    // A thread count may change only before any band row is decoded; a plain decoder accepts the
    // call and changes nothing.
    if (decoder == nullptr || decoder->finished) return PPMC_INVALID_ARGUMENT;
    if (decoder->banded) {
        if (cm::bandedRowsDone(decoder->bands) != 0) return PPMC_INVALID_ARGUMENT;
        cm::setBandedDecodeThreads(decoder->bands, threads);
    }
    return PPMC_OK;
}

// The stepwise encoder with bands set, run to the end in one call; the pixels are copied by
// ppmc_cm_encoder_start.
extern "C" ppmc_status ppmc_cm_encode_image_banded(const uint8_t* pixels, size_t stride, uint32_t width,
                                                   uint32_t height, uint32_t bands, unsigned threads,
                                                   uint8_t** out, size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (out == nullptr || out_size == nullptr) return PPMC_INVALID_ARGUMENT;
    ppmc_cm_encoder* encoder = nullptr;
    ppmc_status status = ppmc_cm_encoder_start(pixels, stride, width, height, &encoder);
    if (status == PPMC_OK) status = ppmc_cm_encoder_set_bands(encoder, bands, threads);
    if (status == PPMC_OK) status = ppmc_cm_encoder_finish(encoder, out, out_size);
    ppmc_cm_encoder_free(encoder);
    return status;
}

extern "C" ppmc_status ppmc_cm_encode_file_banded(const uint8_t* file, size_t size, uint32_t bands,
                                                  unsigned threads, uint8_t** out, size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (out == nullptr || out_size == nullptr) return PPMC_INVALID_ARGUMENT;
    ppmc_cm_encoder* encoder = nullptr;
    // A file that is not an image starts a data-kind encoder, on which set_bands succeeds without
    // effect, so the result is then a plain data container.
    ppmc_status status = ppmc_cm_encoder_start_file(file, size, &encoder);
    if (status == PPMC_OK) status = ppmc_cm_encoder_set_bands(encoder, bands, threads);
    if (status == PPMC_OK) status = ppmc_cm_encoder_finish(encoder, out, out_size);
    ppmc_cm_encoder_free(encoder);
    return status;
}

extern "C" ppmc_status ppmc_cm_decode_threaded(const uint8_t* container, size_t size, uint64_t max_pixels,
                                               uint64_t max_bytes, unsigned threads, ppmc_content* content) {
    if (content != nullptr) *content = {};
    if (content == nullptr) return PPMC_INVALID_ARGUMENT;
    // Every row is decoded; the thread count matters only for a banded container, since a plain
    // one is started without it.
    return decodeWith(container, size, max_pixels, max_bytes, false, lib::RowRange{true, 0, 0}, threads,
                      content);
}

extern "C" ppmc_status ppmc_cm_decode_file_threaded(const uint8_t* container, size_t size,
                                                    uint64_t max_pixels, uint64_t max_bytes, unsigned threads,
                                                    uint8_t** out, size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (out == nullptr || out_size == nullptr) return PPMC_INVALID_ARGUMENT;
    ppmc_content content{};
    // As ppmc_cm_decode_file, with an image delivered PPM header first and the buffer handed over
    // whatever the status.
    const ppmc_status status = decodeWith(container, size, max_pixels, max_bytes, true,
                                          lib::RowRange{true, 0, 0}, threads, &content);
    *out = content.data;
    *out_size = content.size;
    return status;
}

extern "C" ppmc_status ppmc_cm_decode_rows(const uint8_t* container, size_t size, uint32_t first_row,
                                           uint32_t row_count, uint64_t max_pixels, uint64_t max_bytes,
                                           unsigned threads, ppmc_content* content) {
    if (content != nullptr) *content = {};
    if (content == nullptr) return PPMC_INVALID_ARGUMENT;
    // A banded container decodes only the bands holding the rows; a plain image container is
    // decoded whole and the rows are then kept, and a data container is refused.
    return decodeWith(container, size, max_pixels, max_bytes, false,
                      lib::RowRange{false, first_row, row_count}, threads, content);
}

extern "C" ppmc_status ppmc_cm_bands(const uint8_t* container, size_t size, uint32_t* band_count,
                                     ppmc_cm_band* bands, uint32_t capacity) {
    // band_count is set to the full count even when capacity is smaller, so a call with capacity 0
    // learns how many entries to make room for.
    if (band_count != nullptr) *band_count = 0;
    if (container == nullptr || band_count == nullptr || (bands == nullptr && capacity != 0))
        return PPMC_INVALID_ARGUMENT;
    // For anything not banded, readContainerHeader's status is returned: OK with a count of 0 for
    // a valid plain container, its error otherwise.
    if (size == 0 || container[0] != cm::KIND_BANDED) {
        // A plain container has no bands; one that is no container at all
        // says so.
        cm::ContainerHeader header;
        return lib::statusOf(cm::readContainerHeader(container, size, header));
    }
    cm::BandedHeader header;
    cm::Band* table;
    const ppmc::Code status = readTable(container, size, header, table);
    if (ppmc::isError(status)) return lib::statusOf(status);
    *band_count = header.bands;
    // Only the first capacity entries are written; the rest of the table is read, checked and then
    // dropped.
    for (uint32_t b = 0; b < header.bands && b < capacity; b++)
        bands[b] =
            ppmc_cm_band{table[b].firstRow, table[b].rows, table[b].offset, table[b].size, table[b].checksum};
    free(table);
    return PPMC_OK;
}

extern "C" ppmc_status ppmc_cm_encoder_bands(const ppmc_cm_encoder* encoder, uint32_t* band_count) {
    if (band_count != nullptr) *band_count = 0;
    if (encoder == nullptr || band_count == nullptr) return PPMC_INVALID_ARGUMENT;
    // A plain encoder reports 0 bands.
    if (encoder->banded) *band_count = encoder->bands.bandCount;
    return PPMC_OK;
}

extern "C" ppmc_status ppmc_cm_encoder_select_bands(ppmc_cm_encoder* encoder, uint32_t first_band,
                                                    uint32_t band_count) {
    // The range must be non-empty, lie within the bands set and be chosen before any row is coded;
    // count is compared with bandCount - first_band so the sum cannot overflow. Example: 8 bands,
    // first 6, count 3 gives 3 > 2, refused.
    if (encoder == nullptr || !encoder->banded || encoder->finished || band_count == 0 ||
        first_band >= encoder->bands.bandCount || band_count > encoder->bands.bandCount - first_band ||
        cm::bandedRowsDone(encoder->bands) != 0)
        return PPMC_INVALID_ARGUMENT;
    // The end passed is one past the last band selected.
    cm::selectBandedEncode(encoder->bands, first_band, first_band + band_count);
    return PPMC_OK;
}

// Parts are joined in the order given: their band entries are appended, their heights summed, and
// their payloads, the bytes after each table, copied after one new table.
extern "C" ppmc_status ppmc_cm_join_bands(const uint8_t* const* parts, const size_t* sizes, uint32_t count,
                                          uint8_t** out, size_t* out_size) {
    if (out != nullptr) *out = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (parts == nullptr || sizes == nullptr || count == 0 || out == nullptr || out_size == nullptr)
        return PPMC_INVALID_ARGUMENT;
    // Every part's table is read and checked first, so that nothing is
    // joined from a part that a decoder would refuse.
    cm::BandedHeader* headers = static_cast<cm::BandedHeader*>(calloc(count, sizeof(cm::BandedHeader)));
    cm::Band** tables = static_cast<cm::Band**>(calloc(count, sizeof(cm::Band*)));
    // If either array cannot be allocated the loop is skipped, and the cleanup below copes with
    // null arrays.
    ppmc_status status = headers != nullptr && tables != nullptr ? PPMC_OK : PPMC_OUT_OF_MEMORY;
    uint64_t bands = 0;
    uint64_t height = 0;
    size_t payload = 0;
    for (uint32_t p = 0; p < count && status == PPMC_OK; p++) {
        if (parts[p] == nullptr) {
            status = PPMC_INVALID_ARGUMENT;
            break;
        }
        // An empty part or one whose first byte is not KIND_BANDED stops the join: a readable
        // plain container yields INVALID_ARGUMENT, unreadable input its own error.
        if (sizes[p] == 0 || parts[p][0] != cm::KIND_BANDED) {
            // A plain container cannot be joined (its pixels have no
            // checksum); anything else says what it is.
            cm::ContainerHeader plain;
            const ppmc::Code read = cm::readContainerHeader(parts[p], sizes[p], plain);
            status = ppmc::isError(read) ? lib::statusOf(read) : PPMC_INVALID_ARGUMENT;
            break;
        }
        status = lib::statusOf(readTable(parts[p], sizes[p], headers[p], tables[p]));
        if (status != PPMC_OK) break;
        // A width that differs from the first part's sets the status, and the loop stops at its
        // next test; this part's table is already held and is freed with the rest.
        if (headers[p].width != headers[0].width) status = PPMC_INVALID_ARGUMENT;
        bands += headers[p].bands;
        height += headers[p].height;
        // Each part contributes the bytes after its own table, so payload is the exact size of all
        // payloads joined.
        payload += sizes[p] - headers[p].payloadAt;
    }
    // Band counts and heights are summed in 64 bits, so a total beyond MAX_BANDS or UINT32_MAX is
    // caught instead of wrapping. Example: two parts 3000000000 rows high sum to 6000000000, which
    // is refused.
    if (status == PPMC_OK && (bands > cm::MAX_BANDS || height > UINT32_MAX)) status = PPMC_INVALID_ARGUMENT;
    cm::Band* joined = nullptr;
    if (status == PPMC_OK) {
        joined = static_cast<cm::Band*>(calloc(bands, sizeof(cm::Band)));
        *out = static_cast<uint8_t*>(malloc(cm::bandedTableMaxBytes(uint32_t(bands)) + payload));
        if (joined == nullptr || *out == nullptr) status = PPMC_OUT_OF_MEMORY;
    }
    if (status == PPMC_OK) {
        uint32_t b = 0;
        for (uint32_t p = 0; p < count; p++)
            for (uint32_t i = 0; i < headers[p].bands; i++) joined[b++] = tables[p][i];
        // at starts as the number of bytes the new table took, and the payloads follow it.
        size_t at = cm::writeBandedTable(*out, headers[0].width, uint32_t(height), uint32_t(bands), joined);
        for (uint32_t p = 0; p < count; p++) {
            const size_t bytes = sizes[p] - headers[p].payloadAt;
            memcpy(*out + at, parts[p] + headers[p].payloadAt, bytes);
            at += bytes;
        }
        *out_size = at;
    } else {
        // free accepts null, so a join that failed before or after allocating the output is
        // cleaned up the same way.
        free(*out);
        *out = nullptr;
    }
    free(joined);
    // Entries for parts the loop never reached are still null from calloc.
    for (uint32_t p = 0; tables != nullptr && p < count; p++) free(tables[p]);
    free(tables);
    free(headers);
    return status;
}

extern "C" ppmc_status ppmc_cm_decoder_start_rows(const uint8_t* container, size_t size, uint32_t first_row,
                                                  uint32_t row_count, uint64_t max_pixels, uint64_t max_bytes,
                                                  ppmc_cm_decoder** decoder, ppmc_info* info) {
    // The container is copied, so the caller's bytes may go once this returns; pixels come without
    // a PPM header, on one thread unless ppmc_cm_decoder_set_threads changes it before the first
    // step.
    return lib::startCmRowsDecoder(container, size, max_pixels, max_bytes, true, false,
                                   lib::RowRange{false, first_row, row_count}, 1, decoder, info);
}
