/*
 * Walks an fsecodec container's chunk fields straight from its bytes, and builds the pass-through
 * test cases. containerChunks reads the five-byte header. It then takes chunks for each plane
 * until that plane's byte count is used up, and reports through wholeContainer whether the walk
 * ended exactly at the container's end. passThroughFiles lists inputs the container must store
 * unchanged, and passThroughContainer builds the expected container for each of them.
 */
#include "fsecodec_chunks.h"

#include <algorithm>

#include "test_ppm.h"

std::vector<ContainerChunk> containerChunks(const Bytes& c, bool* wholeContainer) {
    std::vector<ContainerChunk> chunks;
    bool whole = false;
    if (wholeContainer != nullptr) *wholeContainer = false;
    // Fewer than five bytes hold no header, so the result is no chunks and not whole.
    if (c.size() < 5) return chunks;
    const size_t width = c[0] | c[1] << 8, height = c[2] | c[3] << 8;
    if (width == 0 || height == 0) return chunks;
    size_t pos = 5;
    whole = true;
    for (int plane = 0; plane < 3 && whole; plane++) {
        // The bytes the plane stands for. For width 3 and height 2 with flags bit 2 set, plane 1
        // is 3·2·2 = 12 bytes; plane 0, without bit 1, is 6.
        size_t left = width * height * ((c[4] >> (plane + 1) & 1) ? 2 : 1);
        while (left > 0) {
            if (pos + 4 > c.size()) {
                whole = false;
                break;
            }
            const ContainerChunk chunk{pos, uint16_t(c[pos] | c[pos + 1] << 8),
                                       uint16_t(c[pos + 2] | c[pos + 3] << 8), plane};
            // A chunk whose payload runs past the container, or whose length exceeds what the
            // plane still needs, ends the walk; the chunks read so far are kept.
            if (pos + 4 + chunk.payloadSize() > c.size() || chunk.length > left) {
                whole = false;
                break;
            }
            chunks.push_back(chunk);
            pos += 4 + chunk.payloadSize();
            left -= chunk.length;
        }
    }
    // The container is whole only if every plane was filled and no bytes trail the last chunk.
    if (wholeContainer != nullptr) *wholeContainer = whole && pos == c.size();
    return chunks;
}

std::vector<PassThroughFile> passThroughFiles() {
    // Eighteen bytes, the pixels of one 3 x 2 image; the P5 case takes the first six, one byte per
    // pixel.
    const Bytes six = noisePixels(3, 2, 1);
    return {
        {"empty", {}},
        {"text", bytesOf("just some text\nover two lines\n")},
        {"noise", noisePixels(100, 10, 4)},
        {"single P", bytesOf("P")},
        {"magic only", bytesOf("P6\n")},
        {"height missing", bytesOf("P6\n3\n")},
        {"maximum value missing", bytesOf("P6\n3 2\n")},
        {"blank after P6", ppmFile("P6 3 2\n255\n", six)},
        {"carriage return after P6", ppmFile("P6\r\n3 2\n255\n", six)},
        {"comment line", ppmFile("P6\n# made by hand\n3 2\n255\n", six)},
        {"negative width", bytesOf("P6\n-1 2\n255\n")},
        {"P5 image", ppmFile("P5\n3 2\n255\n", Bytes(six.begin(), six.begin() + 6))},
        {"16-bit samples", ppmFile("P6\n3 1\n65535\n", six)},
        {"maximum value 100", ppmFile("P6\n3 2\n100\n", six)},
        {"pixels end early", ppmFile("P6\n3 2\n255\n", Bytes(six.begin(), six.end() - 1))},
        {"width 0", bytesOf("P6\n0 2\n255\n")},
        {"height 0", bytesOf("P6\n5 0\n255\n")},
        {"wider than 65535", ppmFile("P6\n65536 1\n255\n", noisePixels(65536, 1, 2))},
        {"wider than 65535 header only", bytesOf("P6\n70000 1\n255\n")},
        {"2^31 samples", bytesOf("P6\n46341 46341\n255\n")},
        {"65535 x 65535 samples", bytesOf("P6\n65535 65535\n255\n")},
    };
}

// The five zero bytes read as width 0, height 0 and flags 0, which marks the pass-through form.
Bytes passThroughContainer(const Bytes& file) {
    Bytes container(5 + file.size(), 0);
    std::copy(file.begin(), file.end(), container.begin() + 5);
    return container;
}
