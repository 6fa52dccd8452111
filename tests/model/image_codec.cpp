/*
 * Round-trips images through the CM container in process. loadPpm turns an RGB file into pixels
 * stored as R, B, G. encodeContainer writes "E" and the LEB128 width and height into a header,
 * hands that header to the arithmetic encoder, codes the pixels through the model and returns the
 * flushed bytes. decodeContainer checks the header, sizes the pixel buffer and codes the same
 * pixels back through the decoder. Both functions share one Model: they initialise it before
 * coding and release it after, so only one call can use it at a time.
 */
#include "image_codec.h"

#include <cstdlib>
#include <utility>

#include "arith.h"
#include "code_image.h"
#include "model.h"
#include "test_ppm.h"
#include "varint.h"

using arith::ArithDecoder;
using arith::ArithEncoder;
using cm::codeImage;
using cm::initModel;
using cm::Model;
using cm::readVarint;
using cm::releaseModel;
using cm::VARINT_MAX_BYTES;
using cm::writeVarint;

namespace {

// The model's record is small; its tables are allocated by initModel.
Model model;

}  // namespace

bool loadPpm(const std::string& path, TestImage& image) {
    PpmImage file;
    if (!parsePpm(readFile(path), file)) return false;
    image.width = file.width;
    image.height = file.height;
    image.pixels = std::move(file.pixels);
    // Swapping bytes 1 and 2 turns each R, G, B pixel into the R, B, G order the model codes in.
    for (size_t i = 0; i < image.pixels.size(); i += 3) std::swap(image.pixels[i + 1], image.pixels[i + 2]);
    return true;
}

std::vector<uint8_t> encodeContainer(const TestImage& image) {
    // One tag byte plus two varints of at most VARINT_MAX_BYTES each; the unused bytes start as
    // zero.
    uint8_t header[1 + 2 * VARINT_MAX_BYTES] = {'E'};
    size_t headerSize = 1;
    headerSize += writeVarint(header + headerSize, image.width);
    headerSize += writeVarint(header + headerSize, image.height);
    ArithEncoder encoder;
    if (!initModel(model)) return {};
    if (ppmc::isError(startEncoder(encoder, &model, header, headerSize))) {
        releaseModel(model);
        return {};
    }
    codeImage(encoder, image.pixels.data(), image.width, image.height);
    // The model is released before the output is taken, on success and on a failed flush alike.
    const bool flushed = !ppmc::isError(flushEncoder(encoder));
    releaseModel(model);
    size_t size = 0;
    uint8_t* bytes = takeEncoderOutput(encoder, size);
    std::vector<uint8_t> container;
    // The encoder's buffer passes to this function and is freed here in every case; a failed flush
    // leaves the returned vector empty.
    if (flushed) container.assign(bytes, bytes + size);
    free(bytes);
    return container;
}

bool decodeContainer(const std::vector<uint8_t>& container, TestImage& image) {
    if (container.empty() || container[0] != 'E') return false;
    size_t pos = 1;
    if (readVarint(container.data(), container.size(), pos, image.width) != ppmc::Code::OK ||
        readVarint(container.data(), container.size(), pos, image.height) != ppmc::Code::OK)
        return false;
    if (image.width == 0 || image.height == 0) return false;
    // The 64-bit product keeps width × 3 × height from wrapping in 32 bits before the buffer is
    // sized.
    image.pixels.assign(uint64_t(image.width) * 3 * image.height, 0);
    if (!initModel(model)) return false;
    ArithDecoder decoder;
    startDecoder(decoder, container.data() + pos, container.size() - pos, &model);
    codeImage(decoder, image.pixels.data(), image.width, image.height);
    releaseModel(model);
    return true;
}
