// cmenc input output: writes the CM container of the input. An accepted PPM
// image becomes the image kind (arithmetic-coded samples); anything else the
// data kind (LZW). Prints nothing; exit status 0 on success, 1 on failure.
// The output file is created only once the container is complete, so an
// input refused as an image leaves no file.
#include <cstdio>
#include <cstdlib>

#include "ppmcodecs/ppmcodecs.h"
#include "whole_file.h"

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    uint8_t* input = nullptr;
    size_t inputSize = 0;
    if (!cm::readWholeFile(argv[1], input, inputSize)) return 1;
    // The encoder codes from the file's own bytes: a large image is held
    // once, beside the model's tables and the output.
    ppmc_cm_encoder* encoder = nullptr;
    ppmc_status status = ppmc_cm_encoder_start_file_in_place(input, inputSize, &encoder);
    uint8_t* container = nullptr;
    size_t containerSize = 0;
    if (status == PPMC_OK) status = ppmc_cm_encoder_finish(encoder, &container, &containerSize);
    ppmc_cm_encoder_free(encoder);
    free(input);
    if (status != PPMC_OK) return 1;

    FILE* out = fopen(argv[2], "wb");
    bool ok = out != nullptr && cm::writeBytes(out, container, containerSize);
    if (out != nullptr) ok = fclose(out) == 0 && ok;
    ppmc_free(container);
    return ok ? 0 : 1;
}
