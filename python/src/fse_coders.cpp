#include "fse_coders.h"

namespace python {

namespace {

struct ThreadCoders {
    ppmc_fse_encoder* encoder = nullptr;
    ppmc_fse_decoder* decoder = nullptr;
    unsigned encoderThreads = 0;
    unsigned decoderThreads = 0;

    void release() {
        ppmc_fse_encoder_free(encoder);
        ppmc_fse_decoder_free(decoder);
        *this = ThreadCoders{};
    }
    ~ThreadCoders() { release(); }
};

thread_local ThreadCoders coders;

}  // namespace

ppmc_fse_encoder* threadEncoder(unsigned threads) {
    if (coders.encoder != nullptr && coders.encoderThreads == threads) return coders.encoder;
    ppmc_fse_encoder_free(coders.encoder);
    coders.encoder = nullptr;
    if (ppmc_fse_encoder_create(threads, &coders.encoder) != PPMC_OK) return nullptr;
    coders.encoderThreads = threads;
    return coders.encoder;
}

ppmc_fse_decoder* threadDecoder(unsigned threads) {
    if (coders.decoder != nullptr && coders.decoderThreads == threads) return coders.decoder;
    ppmc_fse_decoder_free(coders.decoder);
    coders.decoder = nullptr;
    if (ppmc_fse_decoder_create(threads, &coders.decoder) != PPMC_OK) return nullptr;
    coders.decoderThreads = threads;
    return coders.decoder;
}

void afterCoding(size_t imageBytes) {
    if (imageBytes > KEPT_IMAGE_BYTES) coders.release();
}

}  // namespace python
