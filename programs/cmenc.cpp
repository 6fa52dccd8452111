// cmenc input output: writes the CM container of the input. An accepted PPM
// image becomes the image kind (arithmetic-coded samples); anything else the
// data kind (LZW). Prints nothing; exit status 0 on success, 1 on failure.
// The output file is created only once the container is complete, so an
// input refused as an image leaves no file.
#include "common/arguments.h"
#include "common/whole_file.h"
#include "ppmcodecs/ppmcodecs.h"

int main(int argc, char** argv) {
    const programs::Arguments args = programs::utf8Arguments(argc, argv);
    argc = args.count;
    argv = args.values;
    if (argc != 3) return 1;
    programs::WholeFile input;
    if (!programs::readWholeFile(argv[1], input)) return 1;
    // The encoder codes from the file's own bytes: a large image is held
    // once, beside the model's tables and the output.
    ppmc_cm_encoder* encoder = nullptr;
    ppmc_status status = ppmc_cm_encoder_start_file_in_place(input.bytes, input.size, &encoder);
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
