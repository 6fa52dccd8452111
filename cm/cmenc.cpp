// cmenc input output: writes the CM container of the input. An accepted PPM
// image becomes the image kind (arithmetic-coded samples); anything else the
// data kind (LZW). Prints nothing; exit status 0 on success, 1 on failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "arith.h"
#include "code_image.h"
#include "image_buffer.h"
#include "lzw.h"
#include "model.h"
#include "ppm_header.h"
#include "varint.h"

namespace {

constexpr int KIND_IMAGE = 0x45;  // "E"
constexpr int KIND_DATA = 0x65;   // "e"

int encodeData(FILE* in, const char* outPath) {
    // The header bytes already examined belong to the data as well; an input
    // that cannot be rewound would lose them.
    if (fseek(in, 0, SEEK_SET) != 0) return 1;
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
    return lzwEncode(in, out) ? 0 : 1;
}

int encodeImage(FILE* in, const char* outPath, uint64_t width, uint64_t height) {
    uint64_t bytes;
    if (width > UINT32_MAX || height > UINT32_MAX || !imageBytes(width, height, bytes) || bytes > SIZE_MAX)
        return 1;
    uint8_t* image = static_cast<uint8_t*>(calloc(bytes, 1));
    if (image == nullptr) return 1;
    if (fread(image, 1, bytes, in) != bytes) return 1;
    swapChannels(image, bytes);

    // Allocated before the output exists, so that a failure leaves no file.
    static Model model;
    if (!initModel(model)) return 1;

    FILE* out = fopen(outPath, "wb");
    if (out == nullptr) {
        fclose(in);
        return 1;
    }
    bool ok = putc(KIND_IMAGE, out) != EOF && writeVarint(out, uint32_t(width)) &&
              writeVarint(out, uint32_t(height));
    if (ok) {
        static arith::ArithEncoder encoder;
        startEncoder(encoder, out, &model);
        codeImage(encoder, image, uint32_t(width), uint32_t(height));
        ok = flushEncoder(encoder);
    }
    fclose(in);
    ok = fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    FILE* in = fopen(argv[1], "rb");
    if (in == nullptr) return 1;
    uint64_t width = 0;
    uint64_t height = 0;
    if (!readPpmHeader(in, width, height)) return encodeData(in, argv[2]);
    return encodeImage(in, argv[2], width, height);
}
