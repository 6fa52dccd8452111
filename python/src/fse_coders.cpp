/*
 * Keeps one fsecodec encoder and one decoder per thread in a thread_local ThreadCoders, each with
 * the thread count it was made for. threadEncoder and threadDecoder return the kept coder, or
 * replace it through reuse when the count differs. afterCoding frees both after an image larger
 * than KEPT_IMAGE_BYTES, so the next call makes them anew.
 */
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

namespace {

// The thread's coder of one direction, made anew when the thread count
// differs from the one it was made for.
template <typename Coder, typename Create, typename Release>
Coder* reuse(Coder*& coder, unsigned& coderThreads, unsigned threads, Create create, Release release) {
    if (coder != nullptr && coderThreads == threads) return coder;
    // A coder made for another count is freed before the new one is made, so the thread holds at
    // most one coder per direction.
    release(coder);
    coder = nullptr;
    if (create(threads, &coder) != PPMC_OK) return nullptr;
    coderThreads = threads;
    return coder;
}

}  // namespace

ppmc_fse_encoder* threadEncoder(unsigned threads) {
    return reuse(coders.encoder, coders.encoderThreads, threads, ppmc_fse_encoder_create,
                 ppmc_fse_encoder_free);
}

ppmc_fse_decoder* threadDecoder(unsigned threads) {
    return reuse(coders.decoder, coders.decoderThreads, threads, ppmc_fse_decoder_create,
                 ppmc_fse_decoder_free);
}

void afterCoding(size_t imageBytes) {
    if (imageBytes > KEPT_IMAGE_BYTES) coders.release();
}

}  // namespace python
