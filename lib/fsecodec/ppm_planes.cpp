#include "ppm_planes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "huge_pages.h"
#include "kernel_path.h"
#include "ppm_scan.h"

namespace fsecodec {

namespace {

// The planes start on a cache line.
constexpr size_t ROOM_ALIGNMENT = 64;

size_t roundedRoom(size_t room) { return (room + ROOM_ALIGNMENT - 1) & ~(ROOM_ALIGNMENT - 1); }

void splitPixels(const uint8_t* rgb, size_t count, uint16_t* r, uint16_t* g, uint16_t* b) {
    activeKernels().splitPixels(rgb, count, r, g, b);
}

void joinPixels(const uint16_t* r, const uint16_t* g, const uint16_t* b, size_t count, uint8_t* rgb) {
    activeKernels().joinPixels(r, g, b, count, rgb);
}

}  // namespace

size_t planeBlockBytes(const PlaneImage& image) {
    return roundedRoom(image.room) + 3 * size_t(planeSamples(image)) * sizeof(uint16_t);
}

// The three planes share one block, and the caller's room lies in front of
// them: fresh memory is paid for in whole huge pages, so one rounded block
// costs less than several.
bool layPlanes(PlaneBlock* block, PlaneImage* image, size_t room) {
    image->room = room;
    image->block = nullptr;
    for (int p = 0; p < 3; p++) image->plane[p] = nullptr;
    const size_t bytes = planeBlockBytes(*image);
    if (bytes > block->size) {
        freePlaneBlock(block);
        block->bytes = static_cast<uint8_t*>(platform::allocateLarge(bytes));
        if (block->bytes == nullptr) return false;
        block->size = bytes;
    }
    image->block = block->bytes;
    uint16_t* all = reinterpret_cast<uint16_t*>(block->bytes + roundedRoom(room));
    const size_t samples = size_t(planeSamples(*image));
    for (int p = 0; p < 3; p++) image->plane[p] = all + p * samples;
    return true;
}

void freePlaneBlock(PlaneBlock* block) {
    free(block->bytes);
    *block = PlaneBlock{};
}

void touchPages(void* start, size_t bytes, Workers workers) {
    runTasks(workers, platform::hugePageSpans(start, bytes),
             [&](size_t span, unsigned) { platform::touchHugePageSpan(start, bytes, span); });
}

void prepareBlock(PlaneBlock* block, size_t bytes, Workers workers) {
    if (workers.count <= 1 || bytes <= block->touched) return;
    touchPages(block->bytes + block->touched, bytes - block->touched, workers);
    block->touched = bytes;
}

bool fitsContainer(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return false;
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) return false;
    return uint64_t(width) * height <= MAX_IMAGE_SAMPLES;
}

bool loadPlanes(const uint8_t* pixels, size_t stride, size_t room, PlaneBlock* block, PlaneImage* image,
                Workers workers) {
    if (!layPlanes(block, image, room) && (room == 0 || !layPlanes(block, image, 0))) return false;
    workers = workersForImage(planeSamples(*image), workers);
    size_t rowBytes = size_t(image->width) * 3;
    if (stride == rowBytes && workers.count <= 1) {
        splitPixels(pixels, size_t(planeSamples(*image)), image->plane[0], image->plane[1], image->plane[2]);
        return true;
    }
    // The room in front too: with threads every chunk is first written where
    // it would lie if stored raw, which spans the whole room.
    prepareBlock(block, planeBlockBytes(*image), workers);
    // Whole rows per task.
    size_t bandRows = PARALLEL_BAND_SAMPLES / image->width + 1;
    size_t bands = (image->height + bandRows - 1) / bandRows;
    runTasks(workers, bands, [&](size_t band, unsigned) {
        size_t firstRow = band * bandRows;
        size_t endRow = firstRow + bandRows < image->height ? firstRow + bandRows : image->height;
        if (stride == rowBytes) {
            size_t first = firstRow * image->width;
            splitPixels(pixels + 3 * first, (endRow - firstRow) * image->width, image->plane[0] + first,
                        image->plane[1] + first, image->plane[2] + first);
            return;
        }
        for (size_t y = firstRow; y < endRow; y++) {
            size_t first = y * image->width;
            splitPixels(pixels + y * stride, image->width, image->plane[0] + first, image->plane[1] + first,
                        image->plane[2] + first);
        }
    });
    return true;
}

void storePixels(const PlaneImage& image, uint8_t* rgb) {
    joinPixels(image.plane[0], image.plane[1], image.plane[2], size_t(planeSamples(image)), rgb);
}

void storePixelSpan(const PlaneImage& image, size_t first, size_t count, uint8_t* rgb) {
    joinPixels(image.plane[0] + first, image.plane[1] + first, image.plane[2] + first, count,
               rgb + 3 * first);
}

// Bytes past the pixels are ignored.
PpmForm read_ppm_planes(const uint8_t* file, size_t size, RoomFor roomFor, PlaneBlock* block,
                        PlaneImage* image, Workers workers) {
    *image = PlaneImage{};
    PpmHeader header;
    // An empty or oversized image has nothing the container can hold, and a
    // header that is not read whole holds no image. Such files travel
    // unchanged rather than being lost, and so do images whose planes cannot
    // be had.
    if (scanPpmHeader(file, size, &header) != Code::OK || !fitsContainer(header.width, header.height))
        return PpmForm::PASS_THROUGH;
    image->width = header.width;
    image->height = header.height;
    image->maxval = 255;
    size_t room = roomFor == nullptr ? 0 : roomFor(planeSamples(*image));
    if (!loadPlanes(file + header.pixelsAt, 3 * size_t(image->width), room, block, image, workers))
        return PpmForm::PASS_THROUGH;
    return PpmForm::IMAGE;
}

size_t ppmHeader(uint32_t width, uint32_t height, char* text) {
    return size_t(snprintf(text, PPM_HEADER_MAX_BYTES, "P6\n%u %u\n255\n", width, height));
}

Code write_ppm_planes(OutputBuffer* out, const PlaneImage& image) {
    char header[PPM_HEADER_MAX_BYTES];
    size_t headerBytes = ppmHeader(image.width, image.height, header);
    if (!reserveOutput(out, headerBytes + 3 * size_t(planeSamples(image)))) return Code::OUT_OF_MEMORY;
    appendBytes(out, header, headerBytes);
    storePixels(image, out->bytes + out->size);
    out->size += 3 * size_t(planeSamples(image));
    return Code::OK;
}

}  // namespace fsecodec
