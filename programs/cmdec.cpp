// cmdec input output: restores the PPM image or the data bytes from a CM
// container. Prints nothing; exit status 0 on success, 1 on failure. The
// output file is created only once the container's header has been read and
// the memory for its content allocated, so a container refused up front
// leaves no file; a data container damaged further on leaves the bytes
// restored before the damage.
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
    const ppmc_status started = ppmc_cm_decoder_start_file(input.bytes, input.size, 0, 0, &decoder, nullptr);
    ppmc_free(input.bytes);
    if (started != PPMC_OK) return 1;

    const int out = programs::createForWriting(argv[2]);
    if (out < 0) {
        ppmc_cm_decoder_free(decoder);
        return 1;
    }
    uint8_t* file = nullptr;
    size_t fileSize = 0;
    const ppmc_status status = ppmc_cm_decoder_finish_file(decoder, &file, &fileSize);
    ppmc_cm_decoder_free(decoder);
    bool ok = programs::writeAll(out, file, fileSize) && status == PPMC_OK;
    ok = programs::closeFile(out) && ok;
    ppmc_free(file);
    return ok ? 0 : 1;
}
