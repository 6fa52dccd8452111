// cmdec input output: restores the PPM image or the data bytes from a CM
// container. Prints nothing; exit status 0 on success, 1 on failure.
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

constexpr int KIND_IMAGE = 0x45;      // "E"
constexpr int KIND_DATA = 0x65;       // "e"
constexpr int KIND_CASE_BIT = 0x20;   // the two kinds differ only in this bit

int decodeData(FILE* in, const char* outPath) {
    FILE* out = fopen(outPath, "wb");
    if (out == nullptr) {
        fclose(in);
        return 1;
    }
    return lzwDecode(in, out);
}

int decodeImage(FILE* in, const char* outPath) {
    uint32_t width;
    uint32_t height;
    if (!readVarint(in, width) || !readVarint(in, height)) {
        fclose(in);
        return 1;
    }
    uint64_t bytes;
    if (!imageBytes(width, height, bytes) || bytes > SIZE_MAX) return 1;

    // An empty image has no samples to decode: only its header is written.
    static Model model;
    uint8_t* image = nullptr;
    if (bytes != 0) {
        image = static_cast<uint8_t*>(calloc(bytes, 1));
        if (image == nullptr || !initModel(model)) return 1;
    }

    FILE* out = fopen(outPath, "wb");
    if (out == nullptr) {
        fclose(in);
        return 1;
    }
    bool ok = writePpmHeader(out, width, height);
    if (ok && bytes != 0) {
        static ArithDecoder decoder;
        startDecoder(decoder, in, &model);
        codeImage(decoder, image, width, height);
        swapChannels(image, bytes);
        ok = fwrite(image, 1, bytes, out) == bytes;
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
    const int kind = getc(in);
    if (kind == EOF || (kind & ~KIND_CASE_BIT) != KIND_IMAGE) {
        fclose(in);
        return 1;
    }
    if (kind == KIND_DATA) return decodeData(in, argv[2]);
    return decodeImage(in, argv[2]);
}
