/*
 * Converts between a plane image and the codec's container, whose header is a 5-byte record: width
 * and height as little-endian 16-bit numbers, then a flag byte. write_container reserves room for
 * the largest raw form first, then appends the header, then hands the three planes to
 * writeChunkStreams as spans of bytes. read_container parses only the header and resets the image,
 * so the caller gets width, height, maxval and flags but no plane data. writePassThrough writes an
 * all-zero header in front of the unchanged input.
 */
#include "container.h"

namespace fsecodec {

size_t planeBytes(const PlaneImage& image, const CodecFlags& flags, int p) {
    // Wide planes take two bytes per sample and narrow planes one, so 5000 samples give 10000
    // bytes when wide and 5000 when narrow.
    return size_t(planeSamples(image)) * (flags.wide[p] ? 2 : 1);
}

namespace {

// The container when every chunk is stored raw, plus one coder's worth of
// room behind the last chunk header.
size_t rawContainerBytes(const size_t planeByteCounts[3]) {
    // Each plane adds its raw bytes plus one chunk header for every chunk those bytes split into.
    size_t bytes = CONTAINER_HEADER_BYTES + CODE_BUFFER_BYTES;
    for (int p = 0; p < 3; p++)
        bytes += planeByteCounts[p] + CHUNK_HEADER_BYTES * chunkCount(planeByteCounts[p]);
    return bytes;
}

}  // namespace

size_t containerRoom(uint64_t samples) {
    // Every plane is counted at one byte per sample.
    const size_t narrow[3] = {size_t(samples), size_t(samples), size_t(samples)};
    return rawContainerBytes(narrow);
}

Code write_container(OutputBuffer* out, const PlaneImage& image, const CodecFlags& flags, Workers workers,
                     ChunkScratch* scratch) {
    // Room for the container that stores every chunk raw, so that it is
    // written without moving: pages that stay unused are never touched.
    const size_t planeByteCounts[3] = {planeBytes(image, flags, 0), planeBytes(image, flags, 1),
                                       planeBytes(image, flags, 2)};
    // On failure nothing has been appended yet.
    if (!reserveOutput(out, rawContainerBytes(planeByteCounts))) return Code::OUT_OF_MEMORY;
    uint8_t bits = (flags.astro ? FLAG_ASTRO : 0) | (flags.wide[0] ? FLAG_WIDE0 : 0) |
                   (flags.wide[1] ? FLAG_WIDE1 : 0) | (flags.wide[2] ? FLAG_WIDE2 : 0);
    // The low byte is written first; read_container reassembles the values in the same order.
    uint8_t header[CONTAINER_HEADER_BYTES] = {uint8_t(image.width), uint8_t(image.width >> 8),
                                              uint8_t(image.height), uint8_t(image.height >> 8), bits};
    appendBytes(out, header, sizeof header);
    PlaneBytes planes[3];
    for (int p = 0; p < 3; p++)
        planes[p] = PlaneBytes{reinterpret_cast<uint8_t*>(image.plane[p]), planeByteCounts[p]};
    return writeChunkStreams(out, planes, 3, workers, scratch);
}

Code read_container(ByteReader* in, PlaneImage* image, CodecFlags* flags) {
    const uint8_t* header = takeBytes(in, CONTAINER_HEADER_BYTES);
    // Returns before image or flags are touched.
    if (header == nullptr) return Code::TRUNCATED_INPUT;
    *image = PlaneImage{};
    // For example, header bytes 0x20, 0x03 give a width of 0x0320 = 800.
    image->width = header[0] | uint32_t(header[1]) << 8;
    image->height = header[2] | uint32_t(header[3]) << 8;
    image->maxval = 255;
    flags->astro = (header[4] & FLAG_ASTRO) != 0;
    flags->wide[0] = (header[4] & FLAG_WIDE0) != 0;
    flags->wide[1] = (header[4] & FLAG_WIDE1) != 0;
    flags->wide[2] = (header[4] & FLAG_WIDE2) != 0;
    return Code::OK;
}

Code writePassThrough(OutputBuffer* out, const uint8_t* input, size_t size) {
    static constexpr uint8_t EMPTY_HEADER[CONTAINER_HEADER_BYTES] = {0, 0, 0, 0, 0};
    // The size check comes first so that adding the header length cannot wrap around before the
    // reservation.
    if (size > SIZE_MAX - sizeof EMPTY_HEADER || !reserveOutput(out, sizeof EMPTY_HEADER + size))
        return Code::OUT_OF_MEMORY;
    // The zero width and height are what isPassThrough treats as the pass-through form.
    appendBytes(out, EMPTY_HEADER, sizeof EMPTY_HEADER);
    appendBytes(out, input, size);
    return Code::OK;
}

}  // namespace fsecodec
