// The CM container's rules, over memory: a kind byte, then for an image the
// width and height as LEB128 and the arithmetic-coded samples, for anything
// else the LZW stream of its bytes; and which inputs cmenc codes as which
// kind. The library's calls (lib/) are built from these pieces, the image
// model and the two coders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error_code.h"
#include "varint.h"

namespace cm {

using ppmc::Code;
using ppmc::isError;

constexpr uint8_t KIND_IMAGE = 0x45;  // "E": an accepted PPM image
constexpr uint8_t KIND_DATA = 0x65;   // "e": any other input, through LZW

// The image kind's header: the kind byte and two sizes.
constexpr size_t IMAGE_HEADER_MAX_BYTES = 1 + 2 * VARINT_MAX_BYTES;

struct ContainerHeader {
    uint8_t kind;      // KIND_IMAGE or KIND_DATA
    uint32_t width;    // image kind only
    uint32_t height;   // image kind only
    size_t payloadAt;  // where the coded samples or the LZW stream start
};

// Code::NOT_A_CONTAINER for no byte at all or a first byte naming no kind;
// Code::TRUNCATED_INPUT for a size field cut short, Code::DAMAGED_INPUT for one
// longer than five bytes, past 32 bits or zero. Fields are read in order and
// the first fault found is reported.
Code readContainerHeader(const uint8_t* container, size_t size, ContainerHeader& header);

// Writes the image kind's header at out (IMAGE_HEADER_MAX_BYTES of room);
// returns its length.
size_t writeImageHeader(uint8_t* out, uint32_t width, uint32_t height);

// The bytes of a width x height image in memory. Code::OVER_LIMIT past
// maxPixels pixels or maxBytes bytes (0: no limit), Code::IMAGE_TOO_LARGE when
// the size does not fit in memory's address range.
Code imageBytesWithin(uint64_t width, uint64_t height, uint64_t maxPixels, uint64_t maxBytes, size_t& bytes);

// The whole data-kind container of size bytes (data may be null when size is
// 0). out is from malloc.
Code encodeDataContainer(const uint8_t* data, size_t size, uint8_t*& out, size_t& outSize);

// Restores the bytes of a data-kind payload, at most maxBytes of them (0: no
// limit; Code::OVER_LIMIT past it). On Code::DAMAGED_INPUT (a code the
// dictionary cannot hold) out holds the bytes restored before it; on other
// failures nothing. out is from malloc, or null for no bytes.
Code decodeDataPayload(const uint8_t* payload, size_t size, uint64_t maxBytes, uint8_t*& out,
                       size_t& outSize);

// How cmenc takes a whole input file.
struct InputFile {
    bool isImage;
    uint32_t width;         // image only
    uint32_t height;        // image only
    const uint8_t* pixels;  // image only: width x height x 3 bytes inside the file
};

// An accepted PPM header (ppm_header.h) followed by all its pixels is an
// image; bytes after the pixels are ignored. An input whose header is not
// accepted is data, header bytes included. An accepted header announcing
// sizes past 32 bits or more bytes than memory holds gives
// Code::IMAGE_TOO_LARGE, one with its pixels cut short Code::TRUNCATED_INPUT:
// cmenc fails on both.
Code classifyInput(const uint8_t* file, size_t size, InputFile& input);

}  // namespace cm
