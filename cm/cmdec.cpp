// cmdec input output: restores the PPM image or the data bytes from a CM
// container. Prints nothing; exit status 0 on success, 1 on failure. The
// output file is created only once the container's header has been read and
// the memory for its content allocated, so a container refused up front
// leaves no file; a data container damaged further on leaves the bytes
// restored before the damage.
#include <cstdio>
#include <cstdlib>

#include "ppm_header.h"
#include "ppmcodecs/ppmcodecs.h"
#include "whole_file.h"

namespace {

bool writeContent(FILE* out, const ppmc_content& content) {
    if (content.kind == PPMC_KIND_IMAGE) {
        uint8_t header[cm::PPM_HEADER_MAX_BYTES];
        const size_t headerBytes = cm::writePpmHeader(header, content.width, content.height);
        if (!cm::writeBytes(out, header, headerBytes)) return false;
    }
    return cm::writeBytes(out, content.data, content.size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    uint8_t* input = nullptr;
    size_t inputSize = 0;
    if (!cm::readWholeFile(argv[1], input, inputSize)) return 1;
    ppmc_cm_decoder* decoder = nullptr;
    const ppmc_status started = ppmc_cm_decoder_start(input, inputSize, 0, 0, &decoder, nullptr);
    free(input);
    if (started != PPMC_OK) return 1;

    FILE* out = fopen(argv[2], "wb");
    if (out == nullptr) {
        ppmc_cm_decoder_free(decoder);
        return 1;
    }
    ppmc_content content;
    const ppmc_status status = ppmc_cm_decoder_finish(decoder, &content);
    ppmc_cm_decoder_free(decoder);
    bool ok = writeContent(out, content) && status == PPMC_OK;
    ok = fclose(out) == 0 && ok;
    ppmc_free(content.data);
    return ok ? 0 : 1;
}
