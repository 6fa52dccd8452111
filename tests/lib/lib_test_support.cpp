/*
 * Wraps each fsecodec API call so that it returns its status together with an owned copy of its
 * output. Every wrapper hands its call sentinel outputs through bytesFrom or contentFrom, checks
 * that a failed call cleared them to null and zero, and then copies the library's buffer into
 * Bytes and releases it with ppmc_free. The wrappers differ only in which API function their
 * lambda forwards to. texturedPixels, structuralCuts and put16 build inputs and damage for the
 * tests.
 */
#include "lib_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Copies the library's buffer into a vector and frees it right away, so no test ever holds library
// memory; a failed call reaches here with null and zero and gives an empty vector.
Bytes owned(uint8_t* data, size_t size) {
    Bytes bytes(data, data + size);
    ppmc_free(data);
    return bytes;
}

// Only a failure is checked; a successful call's pointer and size are taken as they come.
void expectEmptyOnFailure(ppmc_status status, const uint8_t* out, size_t outSize) {
    if (status == PPMC_OK) return;
    EXPECT_EQ(out, nullptr) << ppmc_status_text(status);
    EXPECT_EQ(outSize, 0u);
}

// call(&out, &outSize) with outputs that a call must overwrite.
template <typename Call>
Encoded bytesFrom(const Call& call) {
    // Pointer 1 and size 1 are sentinels: a call that returns a failure without clearing its
    // outputs leaves them here, and expectEmptyOnFailure reports it.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t outSize = 1;
    ppmc_status status = call(&out, &outSize);
    expectEmptyOnFailure(status, out, outSize);
    return {status, owned(out, outSize)};
}

template <typename Call>
Content contentFrom(const Call& call) {
    // Only data and size get sentinels, because they are what a failure must empty; kind, width
    // and height are only copied back.
    ppmc_content content;
    content.data = reinterpret_cast<uint8_t*>(1);
    content.size = 1;
    ppmc_status status = call(&content);
    expectEmptyOnFailure(status, content.data, content.size);
    return {status, content.kind, content.width, content.height, owned(content.data, content.size)};
}

}  // namespace

// Each wrapper passes its arguments through unchanged; the thread count defaults to one in the
// header.
Encoded encodeFile(const Bytes& file, int astro, unsigned threads) {
    return bytesFrom([&](uint8_t** out, size_t* outSize) {
        return ppmc_fse_encode_file(file.data(), file.size(), astro, threads, out, outSize);
    });
}

Encoded encodeImage(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height, int astro,
                    unsigned threads) {
    return bytesFrom([&](uint8_t** out, size_t* outSize) {
        return ppmc_fse_encode_image(pixels, stride, width, height, astro, threads, out, outSize);
    });
}

Content decode(const Bytes& container, uint64_t maxPixels, uint64_t maxBytes, unsigned threads) {
    return contentFrom([&](ppmc_content* content) {
        return ppmc_fse_decode(container.data(), container.size(), maxPixels, maxBytes, threads, content);
    });
}

Encoded decodeFile(const Bytes& container, uint64_t maxPixels, uint64_t maxBytes, unsigned threads) {
    return bytesFrom([&](uint8_t** out, size_t* outSize) {
        return ppmc_fse_decode_file(container.data(), container.size(), maxPixels, maxBytes, threads, out,
                                    outSize);
    });
}

// The same calls through a reusable encoder or decoder, which is passed through as given.
Encoded encodeFile(ppmc_fse_encoder* encoder, const Bytes& file, int astro) {
    return bytesFrom([&](uint8_t** out, size_t* outSize) {
        return ppmc_fse_encoder_encode_file(encoder, file.data(), file.size(), astro, out, outSize);
    });
}

Encoded encodeImage(ppmc_fse_encoder* encoder, const uint8_t* pixels, size_t stride, uint32_t width,
                    uint32_t height, int astro) {
    return bytesFrom([&](uint8_t** out, size_t* outSize) {
        return ppmc_fse_encoder_encode_image(encoder, pixels, stride, width, height, astro, out, outSize);
    });
}

Content decode(ppmc_fse_decoder* decoder, const Bytes& container, uint64_t maxPixels, uint64_t maxBytes) {
    return contentFrom([&](ppmc_content* content) {
        return ppmc_fse_decoder_decode(decoder, container.data(), container.size(), maxPixels, maxBytes,
                                       content);
    });
}

Encoded decodeFile(ppmc_fse_decoder* decoder, const Bytes& container, uint64_t maxPixels, uint64_t maxBytes) {
    return bytesFrom([&](uint8_t** out, size_t* outSize) {
        return ppmc_fse_decoder_decode_file(decoder, container.data(), container.size(), maxPixels, maxBytes,
                                            out, outSize);
    });
}

Bytes texturedPixels(uint32_t width, uint32_t height, uint32_t seed) {
    Bytes pixels = noisePixels(width, height, seed);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (uint32_t c = 0; c < 3; c++) {
                uint8_t& v = pixels[(size_t(y) * width + x) * 3 + c];
                // x*(c+1) gives each channel its own horizontal slope, y*2 a vertical one, and v%9
                // adds noise of 0 to 8. Where x*y is a multiple of 97, which holds along row 0 and
                // column 0, the full noise value is added as well, giving large residuals. For
                // example, x=2, y=1, c=0, v=20 gives 2+2+2 = 6.
                v = uint8_t(x * (c + 1) + y * 2 + v % 9 + ((x * y) % 97 == 0 ? v : 0));
            }
    return pixels;
}

std::vector<size_t> structuralCuts(const Bytes& container) {
    // Offsets 0 to 5 cut inside or just after the 5-byte container header. container.size()-1
    // drops only the final byte.
    std::set<size_t> cuts = {0, 1, 2, 3, 4, 5, container.size() - 1};
    for (const ContainerChunk& c : containerChunks(container)) {
        // Covers the cut at the chunk start, the cuts inside its 4-byte header, and the cut with
        // the header complete but no payload.
        for (size_t k = 0; k <= 4; k++) cuts.insert(c.offset + k);
        const size_t payload = c.payloadSize();
        cuts.insert(c.offset + 4 + payload / 2);
        cuts.insert(c.offset + 4 + payload - 1);
    }
    std::vector<size_t> inside;
    // The set removes duplicate offsets and keeps them in order. Any cut at or past the end is
    // dropped, so each prefix is at least one byte short.
    for (size_t cut : cuts)
        if (cut < container.size()) inside.push_back(cut);
    return inside;
}

// Writes value little-endian, low byte first, as the chunk length fields are laid out; only the
// low 16 bits are kept.
void put16(Bytes* bytes, size_t at, unsigned value) {
    (*bytes)[at] = uint8_t(value);
    (*bytes)[at + 1] = uint8_t(value >> 8);
}
