/*
 * Reads, checks and writes the banded container's header and band table, lays bands evenly over
 * the rows and computes XXH64 pixel checksums. Decoding calls readBandedHeader, checkBandTableRoom
 * and readBandTable in that order; the last turns each band's relative stream offset into an
 * absolute one once the table's end is known. Encoding uses chooseBands and the row layout to cut
 * the image, then bandedTableMaxBytes to size the buffer that writeBandedTable fills.
 */
#include "cm_banded.h"

#include "varint.h"

// Header-only, so that every target, the WebAssembly build included, needs
// nothing but the header.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace cm {

namespace {

// Little-endian on any host, byte by byte.
uint64_t readLe64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; i++) value |= uint64_t(bytes[i]) << (8 * i);
    return value;
}

void writeLe64(uint8_t* out, uint64_t value) {
    for (size_t i = 0; i < 8; i++) out[i] = uint8_t(value >> (8 * i));
}

}  // namespace

uint32_t chooseBands(uint32_t requested, uint32_t width, uint32_t height) {
    uint64_t bands = requested;
    if (bands == 0) {
        const uint64_t pixels = uint64_t(width) * height;
        // Rounds up: 3000 x 2000 is 6,000,000 pixels, two full 2,097,152-pixel bands plus a
        // remainder, so 3 bands.
        bands = pixels / AUTO_BAND_PIXELS + (pixels % AUTO_BAND_PIXELS != 0);
    }
    if (bands > MAX_BANDS) bands = MAX_BANDS;
    if (bands > height) bands = height;
    // Only a zero height, or a zero area under the automatic choice, leaves 0, which becomes 1.
    return bands == 0 ? 1 : uint32_t(bands);
}

uint32_t bandFirstRow(uint32_t height, uint32_t bands, uint32_t band) {
    const uint32_t base = height / bands;
    const uint32_t extra = height % bands;
    // Height 10 over 3 bands: base 3, extra 1, so the bands start at rows 0, 4 and 7 and hold 4, 3
    // and 3 rows.
    return band * base + (band < extra ? band : extra);
}

uint32_t bandRows(uint32_t height, uint32_t bands, uint32_t band) {
    return height / bands + (band < height % bands ? 1 : 0);
}

uint64_t pixelChecksum(const uint8_t* pixels, size_t bytes) { return XXH64(pixels, bytes, 0); }

uint64_t pixelChecksumModelOrder(const uint8_t* image, size_t bytes) {
    // The chunk is a whole number of pixels, so a pixel is never split between updates; bytes is
    // taken to be a multiple of 3.
    constexpr size_t CHUNK_PIXELS = 1024;
    uint8_t chunk[3 * CHUNK_PIXELS];
    XXH64_state_t state;
    XXH64_reset(&state, 0);
    for (size_t at = 0; at < bytes;) {
        const size_t n = bytes - at < sizeof chunk ? bytes - at : sizeof chunk;
        // Swaps each pixel's second and third bytes into the chunk. The streamed hash equals XXH64
        // of the reordered buffer, which matches pixelChecksum after swapChannels.
        for (size_t i = 0; i < n; i += 3) {
            chunk[i] = image[at + i];
            chunk[i + 1] = image[at + i + 2];
            chunk[i + 2] = image[at + i + 1];
        }
        XXH64_update(&state, chunk, n);
        at += n;
    }
    return XXH64_digest(&state);
}

Code readBandedHeader(const uint8_t* container, size_t size, BandedHeader& header) {
    header = {};
    if (size == 0 || container[0] != KIND_BANDED) return Code::NOT_A_CONTAINER;
    size_t pos = 1;
    Code status = readVarint(container, size, pos, header.width);
    if (!isError(status)) status = readVarint(container, size, pos, header.height);
    if (!isError(status)) status = readVarint(container, size, pos, header.bands);
    if (isError(status)) return status;
    if (header.width == 0 || header.height == 0 || header.bands == 0 || header.bands > MAX_BANDS ||
        header.bands > header.height)
        return Code::DAMAGED_INPUT;
    header.tableAt = pos;
    return Code::OK;
}

Code checkBandTableRoom(const BandedHeader& header, size_t size) {
    // The table cannot be shorter than this, so a count the file cannot
    // hold is refused before the caller takes memory for its entries.
    const uint64_t least = uint64_t(header.bands) * MIN_BAND_ENTRY_BYTES + CHECKSUM_BYTES;
    // Example: 4096 bands need at least 4096 x 10 + 8 = 40,968 bytes after tableAt.
    return least > size - header.tableAt ? Code::TRUNCATED_INPUT : Code::OK;
}

Code readBandTable(const uint8_t* container, size_t size, BandedHeader& header, Band* bands) {
    size_t pos = header.tableAt;
    uint64_t rows = 0;
    uint64_t coded = 0;
    for (uint32_t b = 0; b < header.bands; b++) {
        Band& band = bands[b];
        Code status = readVarint(container, size, pos, band.rows);
        if (!isError(status)) status = readVarint64(container, size, pos, band.size);
        if (isError(status)) return status;
        if (size - pos < CHECKSUM_BYTES) return Code::TRUNCATED_INPUT;
        band.checksum = readLe64(container + pos);
        pos += CHECKSUM_BYTES;
        // Comparing against the rows still left, rather than adding first, keeps the sum from
        // wrapping.
        if (band.rows == 0 || band.rows > header.height - rows) return Code::DAMAGED_INPUT;
        band.firstRow = uint32_t(rows);
        rows += band.rows;
        band.offset = coded;  // relative until the table's end is known
        if (__builtin_add_overflow(coded, band.size, &coded)) return Code::DAMAGED_INPUT;
    }
    if (rows != header.height) return Code::DAMAGED_INPUT;
    if (size - pos < CHECKSUM_BYTES) return Code::TRUNCATED_INPUT;
    // The table check covers every byte from the kind byte up to here.
    if (XXH64(container, pos, 0) != readLe64(container + pos)) return Code::DAMAGED_INPUT;
    pos += CHECKSUM_BYTES;
    // Streams that end early are a truncated file; bytes after the last one
    // are not part of any band, which the table would have to say.
    if (coded > size - pos) return Code::TRUNCATED_INPUT;
    if (coded < size - pos) return Code::DAMAGED_INPUT;
    // Offsets become absolute only now that the streams' start, pos, is known.
    for (uint32_t b = 0; b < header.bands; b++) bands[b].offset += pos;
    header.payloadAt = pos;
    return Code::OK;
}

size_t bandedTableMaxBytes(uint32_t bands) {
    return 1 + 3 * VARINT_MAX_BYTES +
           size_t(bands) * (VARINT_MAX_BYTES + VARINT64_MAX_BYTES + CHECKSUM_BYTES) + CHECKSUM_BYTES;
}

size_t writeBandedTable(uint8_t* out, uint32_t width, uint32_t height, uint32_t bandCount,
                        const Band* bands) {
    out[0] = KIND_BANDED;
    size_t n = 1;
    n += writeVarint(out + n, width);
    n += writeVarint(out + n, height);
    n += writeVarint(out + n, bandCount);
    for (uint32_t b = 0; b < bandCount; b++) {
        n += writeVarint(out + n, bands[b].rows);
        n += writeVarint64(out + n, bands[b].size);
        writeLe64(out + n, bands[b].checksum);
        n += CHECKSUM_BYTES;
    }
    // The table check is taken over everything written so far, kind byte included.
    writeLe64(out + n, XXH64(out, n, 0));
    return n + CHECKSUM_BYTES;
}

}  // namespace cm
