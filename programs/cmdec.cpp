// cmdec input output: restores the PPM image or the data bytes from a CM
// container, the bands of a banded container on every processor the process
// may run on. Prints nothing; exit status 0 on success, 1 on failure. The
// output file is created only once the container's header has been read and
// the memory for its content allocated, so a container refused up front
// leaves no file; a data container damaged further on leaves the bytes
// restored before the damage. An image is written only once decoded, so a
// band whose pixels fail their checksum leaves no file either.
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
    ppmc_cm_decoder* decoder = nullptr;
    ppmc_info info;
    ppmc_status status = ppmc_cm_decoder_start_file(input.bytes, input.size, 0, 0, &decoder, &info);
    ppmc_free(input.bytes);
    if (status == PPMC_OK) status = ppmc_cm_decoder_set_threads(decoder, 0);
    if (status != PPMC_OK) {
        ppmc_cm_decoder_free(decoder);
        return 1;
    }

    const bool dataKind = info.kind == PPMC_KIND_BYTES;
    const int out = dataKind ? programs::createForWriting(argv[2]) : -1;
    if (dataKind && out < 0) {
        ppmc_cm_decoder_free(decoder);
        return 1;
    }
    uint8_t* file = nullptr;
    size_t fileSize = 0;
    status = ppmc_cm_decoder_finish_file(decoder, &file, &fileSize);
    ppmc_cm_decoder_free(decoder);
    bool ok = status == PPMC_OK;
    if (!dataKind && ok) {
        const int image = programs::createForWriting(argv[2]);
        ok = image >= 0 && programs::writeAll(image, file, fileSize);
        if (image >= 0) ok = programs::closeFile(image) && ok;
    } else if (dataKind) {
        ok = programs::writeAll(out, file, fileSize) && ok;
        ok = programs::closeFile(out) && ok;
    }
    ppmc_free(file);
    return ok ? 0 : 1;
}
