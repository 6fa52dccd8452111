// cmenc [--bands N|auto] input output: writes the CM container of the input.
// An accepted PPM image becomes the image kind (arithmetic-coded samples), or
// with --bands the banded container, its bands coded on every processor the
// process may run on; anything else the data kind (LZW). Prints nothing;
// exit status 0 on success, 1 on failure. The output file is created only
// once the container is complete, so an input refused as an image leaves no
// file.
#include <cstring>

#include "common/arguments.h"
#include "common/whole_file.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

// "auto", or a count of 1 to PPMC_CM_MAX_BANDS in plain decimal digits.
bool parseBands(const char* text, uint32_t& bands) {
    if (strcmp(text, "auto") == 0) {
        bands = PPMC_CM_BANDS_AUTO;
        return true;
    }
    uint32_t value = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9' || value > PPMC_CM_MAX_BANDS) return false;
        value = value * 10 + uint32_t(*c - '0');
    }
    bands = value;
    return *text != '\0' && value >= 1 && value <= PPMC_CM_MAX_BANDS;
}

}  // namespace

int main(int argc, char** argv) {
    const programs::Arguments args = programs::utf8Arguments(argc, argv);
    argc = args.count;
    argv = args.values;
    bool banded = false;
    uint32_t bands = PPMC_CM_BANDS_AUTO;
    if (argc == 5 && strcmp(argv[1], "--bands") == 0) {
        if (!parseBands(argv[2], bands)) return 1;
        banded = true;
        argv += 2;
    } else if (argc != 3) {
        return 1;
    }
    programs::WholeFile input;
    if (!programs::readWholeFile(argv[1], input)) return 1;
    // The encoder codes from the file's own bytes: a large image is held
    // once, beside the models' tables and the output.
    ppmc_cm_encoder* encoder = nullptr;
    ppmc_status status = ppmc_cm_encoder_start_file_in_place(input.bytes, input.size, &encoder);
    if (status == PPMC_OK && banded) status = ppmc_cm_encoder_set_bands(encoder, bands, 0);
    uint8_t* container = nullptr;
    size_t containerSize = 0;
    if (status == PPMC_OK) status = ppmc_cm_encoder_finish(encoder, &container, &containerSize);
    ppmc_cm_encoder_free(encoder);
    ppmc_free(input.bytes);
    if (status != PPMC_OK) return 1;

    const int out = programs::createForWriting(argv[2]);
    bool ok = out >= 0 && programs::writeAll(out, container, containerSize);
    if (out >= 0) ok = programs::closeFile(out) && ok;
    ppmc_free(container);
    return ok ? 0 : 1;
}
