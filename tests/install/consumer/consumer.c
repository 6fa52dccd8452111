/* A C11 program built against the installed library: an image through both
 * codecs and bytes through the CM data kind, each restored exactly, and the
 * experimental section compiled and linked. Prints what failed and ends with
 * status 1, or prints "ok". */
#define PPMC_EXPERIMENTAL
#include <ppmcodecs/ppmcodecs.h>
#include <stdio.h>
#include <string.h>

/* The image is 23 x 17 pixels, so 1173 pixel bytes. */
enum { WIDTH = 23, HEIGHT = 17 };

static int fail(const char* what, ppmc_status status) {
    printf("%s: %s\n", what, ppmc_status_text(status));
    return 1;
}

/* True only for an image of the same kind and sizes, exactly 3 x 23 x 17 bytes, and every byte
   equal. */
static int same_image(const ppmc_content* got, const uint8_t* pixels) {
    return got->kind == PPMC_KIND_IMAGE && got->width == WIDTH && got->height == HEIGHT &&
           got->size == sizeof(uint8_t[HEIGHT][WIDTH][3]) && memcmp(got->data, pixels, got->size) == 0;
}

int main(void) {
    static uint8_t pixels[HEIGHT][WIDTH][3];
    /* Each sample mixes gradients in x and y, an offset of 60 per channel and a small x*y term;
       the cast keeps it to 8 bits. */
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
            for (int c = 0; c < 3; c++) pixels[y][x][c] = (uint8_t)(x * 11 + y * 7 + c * 60 + (x * y) % 5);

    /* The number comes from the linked library, PPMC_VERSION_NUMBER from the installed header; a
       mismatch prints both strings and stops. */
    if (ppmc_version_number() != PPMC_VERSION_NUMBER) {
        printf("library %s, header %s\n", ppmc_version_string(), PPMC_VERSION_STRING);
        return 1;
    }

    uint8_t* container = NULL;
    size_t size = 0;
    ppmc_content content;
    /* Stride 0 stands for packed rows of 3 x 23 = 69 bytes, as in the library tests that pass 0. */
    ppmc_status status = ppmc_cm_encode_image(&pixels[0][0][0], 0, WIDTH, HEIGHT, &container, &size);
    if (status != PPMC_OK) return fail("cm encode", status);
    status = ppmc_cm_decode(container, size, 0, 0, &content);
    /* The container is freed whatever decode returned; only content.data stays in use after this. */
    ppmc_free(container);
    if (status != PPMC_OK) return fail("cm decode", status);
    if (!same_image(&content, &pixels[0][0][0])) return fail("cm round trip", PPMC_DAMAGED_INPUT);
    ppmc_free(content.data);

    status = ppmc_fse_encode_image(&pixels[0][0][0], 0, WIDTH, HEIGHT, 0, 0, &container, &size);
    if (status != PPMC_OK) return fail("fse encode", status);
    /* The fse container is kept: the file-form decode below reads it again before it is freed. */
    status = ppmc_fse_decode(container, size, 0, 0, 0, &content);
    if (status != PPMC_OK) return fail("fse decode", status);
    if (!same_image(&content, &pixels[0][0][0])) return fail("fse round trip", PPMC_DAMAGED_INPUT);
    ppmc_free(content.data);

    /* The file form's header tells where its pixels are. */
    uint8_t* file = NULL;
    size_t file_size = 0;
    status = ppmc_fse_decode_file(container, size, 0, 0, 0, &file, &file_size);
    ppmc_free(container);
    if (status != PPMC_OK) return fail("fse decode file", status);
    ppmc_ppm_header header;
    status = ppmc_ppm_info(file, file_size, &header);
    if (status != PPMC_OK) return fail("ppm info", status);
    /* The pixels start at pixel_offset, after the PPM header, and must match the source byte for
       byte. */
    if (header.width != WIDTH || header.height != HEIGHT ||
        memcmp(file + header.pixel_offset, pixels, sizeof pixels) != 0)
        return fail("ppm info pixels", PPMC_DAMAGED_INPUT);
    ppmc_free(file);

    /* Needs the experimental section: the path the library reports must be accepted back by the
       limiting call. */
    const char* path = ppmc_cm_kernel_path();
    if (path == NULL || ppmc_cm_limit_kernel_path(path) != PPMC_OK)
        return fail("cm kernel path", PPMC_INVALID_ARGUMENT);

    static const char text[] = "bytes that are not an image, bytes that are not an image";
    /* sizeof text counts the closing zero byte, so the round trip covers that byte too. */
    status = ppmc_cm_encode_bytes((const uint8_t*)text, sizeof text, &container, &size);
    if (status != PPMC_OK) return fail("data encode", status);
    status = ppmc_cm_decode(container, size, 0, 0, &content);
    ppmc_free(container);
    if (status != PPMC_OK) return fail("data decode", status);
    if (content.kind != PPMC_KIND_BYTES || content.size != sizeof text ||
        memcmp(content.data, text, sizeof text))
        return fail("data round trip", PPMC_DAMAGED_INPUT);
    ppmc_free(content.data);

    /* A damaged container is refused with a status, not a crash or an exit. */
    static const uint8_t junk[] = {'x', 1, 2, 3};
    status = ppmc_cm_decode(junk, sizeof junk, 0, 0, &content);
    /* A refused container must also leave content.data NULL, so there is nothing to free. */
    if (status != PPMC_NOT_A_CONTAINER || content.data != NULL) return fail("junk container", status);

    /* Success is "ok" on standard output together with status 0. */
    puts("ok");
    return 0;
}
