// The banded CM container's rules, over memory: the image cut into bands of
// whole rows, each band coded on its own exactly as the image kind codes an
// image of its rows, so that bands can be coded in parallel, decoded alone,
// and checked.
//
//   kind      'B' (0x42)
//   width     LEB128, 32 bits, at least 1
//   height    LEB128, 32 bits, at least 1
//   bands     LEB128, 1 .. min(height, MAX_BANDS)
//   per band, top to bottom:
//     rows      LEB128, 32 bits, at least 1; the bands' rows add up to height
//     size      LEB128, 64 bits: bytes of its coded stream
//     checksum  8 bytes, little-endian: XXH64 (seed 0) of its restored
//               pixels, rows top to bottom, red, green, blue
//   table check 8 bytes, little-endian: XXH64 (seed 0) of every byte above
//   the bands' coded streams, in band order; their sizes add up to exactly
//   the bytes that follow the table check.
//
// A band's coded stream is what the image kind holds after its width and
// height for an image of that band's rows alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error_code.h"

namespace cm {

using ppmc::Code;
using ppmc::isError;

constexpr uint8_t KIND_BANDED = 0x42;  // "B": an image in independently coded bands

// The most bands a container holds. The table is read whole before any band
// is decoded, so its size is bounded twice: by this count, and by the bytes
// the container has for it.
constexpr uint32_t MAX_BANDS = 4096;

// The automatic choice: one band per started 2 MiP (2,097,152 pixels), so a
// band's model has learnt most of what it can before the band ends.
constexpr uint64_t AUTO_BAND_PIXELS = uint64_t(1) << 21;

constexpr size_t CHECKSUM_BYTES = 8;
// The smallest table entry: a one-byte row count and size, and the checksum.
constexpr size_t MIN_BAND_ENTRY_BYTES = 2 + CHECKSUM_BYTES;

struct Band {
    uint32_t firstRow;
    uint32_t rows;
    uint64_t offset;    // where its coded stream starts in the container
    uint64_t size;      // bytes of its coded stream
    uint64_t checksum;  // XXH64 of its restored pixels
};

struct BandedHeader {
    uint32_t width;
    uint32_t height;
    uint32_t bands;
    size_t tableAt;    // the first band entry
    size_t payloadAt;  // the first band's coded stream
};

// The bands an image is cut into: `requested` bands (0 for the automatic
// choice, which depends on width and height alone), no more than its rows.
uint32_t chooseBands(uint32_t requested, uint32_t width, uint32_t height);

// The even layout of `bands` bands over height rows: the first height %
// bands bands take one row more.
uint32_t bandFirstRow(uint32_t height, uint32_t bands, uint32_t band);
uint32_t bandRows(uint32_t height, uint32_t bands, uint32_t band);

// The checksum of pixels in the file's order: red, green, blue.
uint64_t pixelChecksum(const uint8_t* pixels, size_t bytes);
// The same checksum of pixels held in the model's channel order (red, blue,
// green: image_buffer.h), without changing them.
uint64_t pixelChecksumModelOrder(const uint8_t* image, size_t bytes);

// Reads the header up to the band table. Code::NOT_A_CONTAINER for another
// kind; Code::TRUNCATED_INPUT for a field cut short; Code::DAMAGED_INPUT for a
// size of 0 or a band count out of range. Takes no memory.
Code readBandedHeader(const uint8_t* container, size_t size, BandedHeader& header);

// Code::TRUNCATED_INPUT when the container has fewer bytes than the
// shortest table of header.bands entries: checked before memory is taken
// for the table.
Code checkBandTableRoom(const BandedHeader& header, size_t size);

// Reads and checks the whole band table into bands (header.bands entries):
// row counts that add up to the height, sizes that add up to the bytes after
// the table, the table check. Code::DAMAGED_INPUT or Code::TRUNCATED_INPUT
// otherwise; sets header.payloadAt.
Code readBandTable(const uint8_t* container, size_t size, BandedHeader& header, Band* bands);

// The longest header and table for `bands` bands.
size_t bandedTableMaxBytes(uint32_t bands);

// Writes the header and table at out (bandedTableMaxBytes of room) for bands
// whose rows, sizes and checksums are set; returns its length.
size_t writeBandedTable(uint8_t* out, uint32_t width, uint32_t height, uint32_t bandCount, const Band* bands);

}  // namespace cm
