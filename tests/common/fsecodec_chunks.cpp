#include "fsecodec_chunks.h"

std::vector<ContainerChunk> containerChunks(const Bytes& c, bool* wholeContainer) {
    std::vector<ContainerChunk> chunks;
    bool whole = false;
    if (wholeContainer != nullptr) *wholeContainer = false;
    if (c.size() < 5) return chunks;
    const size_t width = c[0] | c[1] << 8, height = c[2] | c[3] << 8;
    if (width == 0 || height == 0) return chunks;
    size_t pos = 5;
    whole = true;
    for (int plane = 0; plane < 3 && whole; plane++) {
        size_t left = width * height * ((c[4] >> (plane + 1) & 1) ? 2 : 1);
        while (left > 0) {
            if (pos + 4 > c.size()) {
                whole = false;
                break;
            }
            const ContainerChunk chunk{pos, uint16_t(c[pos] | c[pos + 1] << 8),
                                       uint16_t(c[pos + 2] | c[pos + 3] << 8), plane};
            if (pos + 4 + chunk.payloadSize() > c.size() || chunk.length > left) {
                whole = false;
                break;
            }
            chunks.push_back(chunk);
            pos += 4 + chunk.payloadSize();
            left -= chunk.length;
        }
    }
    if (wholeContainer != nullptr) *wholeContainer = whole && pos == c.size();
    return chunks;
}
