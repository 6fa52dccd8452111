/*
 * Encodes an input into the CM container and decodes it back. On encoding, a readable PPM header
 * selects the image kind; anything else is rewound and sent through LZW as the data kind. The
 * image path reads and channel-swaps all samples, then initialises the model. Only after that does
 * it create the output and write the kind byte, the width and height varints and the
 * arithmetic-coded samples. Decoding reads the kind byte and mirrors these steps, swapping the
 * channels back before writing. Every path closes in before it returns.
 */
#include "container.h"

#include <cstdint>
#include <cstdlib>

#include "arith.h"
#include "code_image.h"
#include "image_buffer.h"
#include "lzw.h"
#include "model.h"
#include "ppm_header.h"
#include "varint.h"

namespace cm {

namespace {

// Everything the PPM check consumed must be coded too, so the stream is rewound to byte 0 before
// LZW sees it. The result is 0 only when lzw::lzwEncode reports success.
int encodeData(FILE* in, const char* outPath) {
    // The header bytes already examined belong to the data as well; an input
    // that cannot be rewound would lose them.
    if (fseek(in, 0, SEEK_SET) != 0) {
        fclose(in);
        return 1;
    }
    FILE* out = fopen(outPath, "wb");
    if (out == nullptr) {
        fclose(in);
        return 1;
    }
    if (putc(KIND_DATA, out) == EOF) {
        fclose(in);
        fclose(out);
        return 1;
    }
    return lzw::lzwEncode(in, out) ? 0 : 1;
}

int encodeImage(FILE* in, const char* outPath, uint64_t width, uint64_t height, Model& model) {
    uint64_t bytes;
    // Width and height must fit the uint32 varints written below, and the byte count must fit
    // size_t for calloc. Any refusal here happens before an output file exists.
    if (width > UINT32_MAX || height > UINT32_MAX || !imageBytes(width, height, bytes) || bytes > SIZE_MAX) {
        fclose(in);
        return 1;
    }
    uint8_t* image = static_cast<uint8_t*>(calloc(bytes, 1));
    // Allocated before the output exists, so that a failure leaves no file.
    if (image == nullptr || fread(image, 1, bytes, in) != bytes || !initModel(model)) {
        free(image);
        fclose(in);
        return 1;
    }
    // Samples are coded in swapped channel order; decodeImage swaps them back after decoding.
    swapChannels(image, bytes);

    FILE* out = fopen(outPath, "wb");
    if (out == nullptr) {
        free(image);
        fclose(in);
        return 1;
    }
    // The kind byte, width, then height: decodeContainer and decodeImage read them in this same
    // order.
    bool ok = putc(KIND_IMAGE, out) != EOF && writeVarint(out, uint32_t(width)) &&
              writeVarint(out, uint32_t(height));
    if (ok) {
        // 64 KiB of block buffer: kept off the stack.
        static arith::ArithEncoder encoder;
        startEncoder(encoder, out, &model);
        codeImage(encoder, image, uint32_t(width), uint32_t(height));
        ok = flushEncoder(encoder);
    }
    free(image);
    fclose(in);
    // A failing fclose (for example a failed final flush) fails the run even when coding
    // succeeded.
    ok = fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}

// The kind byte has already been consumed by decodeContainer. lzw::lzwDecode's result is returned
// directly as the exit status.
int decodeData(FILE* in, const char* outPath) {
    FILE* out = fopen(outPath, "wb");
    if (out == nullptr) {
        fclose(in);
        return 1;
    }
    return lzw::lzwDecode(in, out);
}

int decodeImage(FILE* in, const char* outPath, Model& model) {
    uint32_t width;
    uint32_t height;
    uint64_t bytes;
    // The header is two varints read as uint32; a missing or invalid one, or an unusable size,
    // ends the run before any file is created.
    if (!readVarint(in, width) || !readVarint(in, height) || !imageBytes(width, height, bytes) ||
        bytes > SIZE_MAX) {
        fclose(in);
        return 1;
    }

    // An empty image has no samples to decode: only its header is written.
    uint8_t* image = nullptr;
    if (bytes != 0) {
        image = static_cast<uint8_t*>(calloc(bytes, 1));
        if (image == nullptr || !initModel(model)) {
            free(image);
            fclose(in);
            return 1;
        }
    }

    FILE* out = fopen(outPath, "wb");
    if (out == nullptr) {
        free(image);
        fclose(in);
        return 1;
    }
    // The PPM header is written even for an image with no samples.
    bool ok = writePpmHeader(out, width, height);
    if (ok && bytes != 0) {
        // 64 KiB of block buffer: kept off the stack.
        static arith::ArithDecoder decoder;
        startDecoder(decoder, in, &model);
        // The decoder writes each sample into image; the swap then restores the file's channel
        // order before fwrite.
        codeImage(decoder, image, width, height);
        swapChannels(image, bytes);
        ok = fwrite(image, 1, bytes, out) == bytes;
    }
    free(image);
    fclose(in);
    ok = fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}

}  // namespace

// If readPpmHeader refuses the input, the whole input becomes the data kind from its first byte.
int encodeContainer(FILE* in, const char* outPath, Model& model) {
    uint64_t width = 0;
    uint64_t height = 0;
    if (!readPpmHeader(in, width, height)) return encodeData(in, outPath);
    return encodeImage(in, outPath, width, height, model);
}

int decodeContainer(FILE* in, const char* outPath, Model& model) {
    // getc returns EOF on an empty stream, which matches neither kind and falls through to
    // failure.
    const int kind = getc(in);
    if (kind == KIND_DATA) return decodeData(in, outPath);
    if (kind == KIND_IMAGE) return decodeImage(in, outPath, model);
    // Any other byte, or none.
    fclose(in);
    return 1;
}

}  // namespace cm
