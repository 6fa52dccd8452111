/*
 * Writes the five-byte container header and then each plane's bytes as a chunk stream. Reading
 * stops after the header, leaving the planes to the caller.
 */
#include "container.h"

#include "chunks.h"
#include "stream_io.h"

namespace fsecodec {

size_t planeBytes(const PlaneImage& image, const CodecFlags& flags, int p) {
    // Wide planes take two bytes per sample: a 4x2 image gives 16 bytes wide and 8 narrow.
    return size_t(planeSamples(image)) * (flags.wide[p] ? 2 : 1);
}

void write_container(FILE* out, const PlaneImage& image, const CodecFlags& flags) {
    uint8_t bits = (flags.astro ? FLAG_ASTRO : 0) | (flags.wide[0] ? FLAG_WIDE0 : 0) |
                   (flags.wide[1] ? FLAG_WIDE1 : 0) | (flags.wide[2] ? FLAG_WIDE2 : 0);
    // Only the low 16 bits of each side are kept, low byte first.
    uint8_t header[CONTAINER_HEADER_BYTES] = {uint8_t(image.width), uint8_t(image.width >> 8),
                                              uint8_t(image.height), uint8_t(image.height >> 8), bits};
    writeBytes(out, header, sizeof header);
    for (int p = 0; p < 3; p++)
        write_chunks(out, reinterpret_cast<const uint8_t*>(image.plane[p]), planeBytes(image, flags, p));
}

void read_container(FILE* in, PlaneImage* image, CodecFlags* flags) {
    uint8_t header[CONTAINER_HEADER_BYTES];
    readExact(in, header, sizeof header);
    *image = PlaneImage{};
    image->width = header[0] | uint32_t(header[1]) << 8;
    image->height = header[2] | uint32_t(header[3]) << 8;
    // maxval is fixed at 255 because the header carries none.
    image->maxval = 255;
    flags->astro = (header[4] & FLAG_ASTRO) != 0;
    flags->wide[0] = (header[4] & FLAG_WIDE0) != 0;
    flags->wide[1] = (header[4] & FLAG_WIDE1) != 0;
    flags->wide[2] = (header[4] & FLAG_WIDE2) != 0;
}

}  // namespace fsecodec
