#include "codec.h"

#include "chunks.h"
#include "colour.h"
#include "container.h"
#include "ppm_planes.h"
#include "predict.h"
#include "report.h"
#include "residual_planes.h"
#include "stream_io.h"

namespace fsecodec {

void compress_file(FILE* in, FILE* out, CodecFlags* flags) {
    PlaneImage image = read_ppm_planes(in, out);
    if (image.plane[0] == nullptr) return;  // written in the pass-through form
    size_t n = size_t(planeSamples(image));
    colour_forward(&image, flags->astro);
    for (int p = 0; p < 3; p++) predict_plane(image.plane[p], image.width, image.height, flags->astro);
    for (int p = 0; p < 3; p++) flags->wide[p] = zigzag_plane(image.plane[p], n);
    for (int p = 0; p < 3; p++) pack_plane(image.plane[p], n, flags->wide[p]);
    write_container(out, image, *flags);
    freePlanes(&image);
}

void decompress_file(FILE* in, FILE* out, CodecFlags* flags) {
    PlaneImage image;
    read_container(in, &image, flags);
    if (image.width == 0 || image.height == 0) {
        copyRest(in, out);
        return;
    }
    // No writer produces more samples than this; the sizes below are only
    // safe up to it.
    if (planeSamples(image) > MAX_IMAGE_SAMPLES) report_and_exit(DAMAGED_INPUT);
    if (!allocPlanes(&image)) report_and_exit("image too large for memory");
    size_t n = size_t(planeSamples(image));
    for (int p = 0; p < 3; p++)
        read_chunks(in, reinterpret_cast<uint8_t*>(image.plane[p]), planeBytes(image, *flags, p));
    for (int p = 0; p < 3; p++) {
        unpack_plane(image.plane[p], n, flags->wide[p]);
        unzigzag_plane(image.plane[p], n);
    }
    for (int p = 0; p < 3; p++) unpredict_plane(image.plane[p], image.width, image.height, flags->astro);
    colour_inverse(&image, flags->astro);
    write_ppm_planes(out, image);
    freePlanes(&image);
}

}  // namespace fsecodec
