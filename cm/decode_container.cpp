/*
 * Decodes a CM container for cmdec and the fuzz harness. The kind byte is checked first; then
 * either the LZW stream is restored, or the varint image size is read and the arithmetic-coded
 * samples are decoded into a buffer. That buffer is channel-swapped back and written after a PPM
 * header. The output file is opened only after the header is read and the buffer allocated.
 */
#include "decode_container.h"

#include <cstdint>
#include <cstdlib>

#include "arith.h"
#include "code_image.h"
#include "image_buffer.h"
#include "lzw.h"
#include "model.h"
#include "ppm_header.h"
#include "varint.h"

namespace {

constexpr int KIND_IMAGE = 0x45;     // "E"
constexpr int KIND_DATA = 0x65;      // "e"
// Masking this bit out maps both kinds to KIND_IMAGE: 0x65 & ~0x20 = 0x45.
constexpr int KIND_CASE_BIT = 0x20;  // the two kinds differ only in this bit

int decodeData(FILE* in, const char* outPath) {
    FILE* out = fopen(outPath, "wb");
    if (out == nullptr) {
        fclose(in);
        return 1;
    }
    // lzwDecode's result is used as the exit status unchanged.
    return lzwDecode(in, out);
}

int decodeImage(FILE* in, const char* outPath, Model& model) {
    uint32_t width;
    uint32_t height;
    uint64_t bytes;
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
    bool ok = writePpmHeader(out, width, height);
    if (ok && bytes != 0) {
        // 64 KiB of block buffer: kept off the stack.
        static arith::ArithDecoder decoder;
        startDecoder(decoder, in, &model);
        codeImage(decoder, image, width, height);
        // Decoding yields the swapped channel order; swapping again restores the PPM order.
        swapChannels(image, bytes);
        ok = fwrite(image, 1, bytes, out) == bytes;
    }
    free(image);
    fclose(in);
    ok = fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}

}  // namespace

int decodeContainer(FILE* in, const char* outPath, Model& model) {
    const int kind = getc(in);
    // Only 0x45 and 0x65 pass, while a byte such as 0x46 stays unequal after masking. EOF is
    // rejected explicitly.
    if (kind == EOF || (kind & ~KIND_CASE_BIT) != KIND_IMAGE) {
        fclose(in);
        return 1;
    }
    // Past the check, kind is one of the two, so anything that is not data is an image.
    if (kind == KIND_DATA) return decodeData(in, outPath);
    return decodeImage(in, outPath, model);
}
