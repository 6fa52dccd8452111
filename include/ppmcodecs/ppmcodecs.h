/* ppmcodecs: lossless compression of 8-bit RGB images.
 *
 * Two codecs behind one C API, buffer to buffer:
 *  - CM (ppmc_cm_*): a context-mixing model driving a binary arithmetic
 *    coder. Smallest files, about a megabyte per second. Its container holds
 *    either an image or, for anything that is not an image, LZW-coded bytes.
 *  - fsecodec (ppmc_fse_*): colour transform, spatial prediction and FSE
 *    entropy coding. Hundreds of megabytes per second. Its container holds an
 *    image, or any other input unchanged (the pass-through form).
 * The containers are byte for byte those of the cmenc/cmdec and fsecodec
 * programs, which are built on this library.
 *
 * Conventions, the same for every call:
 *  - Every call returns a ppmc_status; PPMC_OK is 0. ppmc_status_text gives
 *    a short message for any status. Nothing is printed, nothing ends the
 *    process, no environment variable is read.
 *  - Output memory is allocated by the library and handed to the caller,
 *    who releases it with ppmc_free. On failure every output pointer is set
 *    to NULL (and every output size to 0) unless a call says otherwise, so
 *    ppmc_free on it is always safe.
 *  - Pixels are 8-bit RGB, three bytes per pixel in the order red, green,
 *    blue, rows from the top. An input image is given by its first byte, its
 *    width and height and its row stride in bytes (at least width x 3; 0
 *    means exactly width x 3). Decoded images are always tightly packed.
 *  - Decoders take limits, checked from the container's header before any
 *    memory is taken for the output: max_pixels bounds width x height of an
 *    image, max_bytes the size of everything decoded: width x height x 3 for
 *    an image, the restored bytes for the CM data kind and the fsecodec
 *    pass-through form (the PPM header the _file calls put before an image
 *    is not counted). A CM data container does not tell its size, so its
 *    decoding stops when it reaches max_bytes. Past either limit a call
 *    returns PPMC_OVER_LIMIT. 0 means no limit. A container can announce a
 *    65535 x 65535 image in a few bytes; an application decoding files from
 *    strangers should set them.
 *  - Threads: independent calls may run at the same time in different
 *    threads. Nothing mutable is shared between calls; a coder object (see
 *    the stepwise CM calls and the reusable fsecodec coders) belongs to one
 *    thread at a time. A program linking the static library also links
 *    with -pthread (the CMake package and pkg-config say so themselves).
 *  - The containers' byte layouts are documented in the source tree's
 *    doc/cm-container.md, doc/fsecodec-container.md and doc/fse-block.md;
 *    doc/c-api.md is a guide to these calls with an example.
 */
#ifndef PPMCODECS_PPMCODECS_H
#define PPMCODECS_PPMCODECS_H

#include <stddef.h>
#include <stdint.h>

#include "ppmcodecs/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ----------------------------------------------------------- */

#define PPMC_VERSION_MAJOR 1
#define PPMC_VERSION_MINOR 3
#define PPMC_VERSION_PATCH 0
/* MAJOR x 10000 + MINOR x 100 + PATCH, comparable with ppmc_version_number. */
#define PPMC_VERSION_NUMBER (PPMC_VERSION_MAJOR * 10000 + PPMC_VERSION_MINOR * 100 + PPMC_VERSION_PATCH)
#define PPMC_VERSION_STRING "1.3.0"

/* The version of the library the program runs with, which may differ from
 * the header it was compiled with. */
PPMC_API unsigned ppmc_version_number(void);
PPMC_API const char* ppmc_version_string(void);

/* ---- Status ------------------------------------------------------------ */

typedef enum ppmc_status {
    PPMC_OK = 0,
    PPMC_INVALID_ARGUMENT = 1, /* a null pointer, a zero size, a stride too small, ... */
    PPMC_OUT_OF_MEMORY = 2,
    PPMC_OVER_LIMIT = 3,      /* the output would pass the caller's max_pixels or max_bytes */
    PPMC_IMAGE_TOO_LARGE = 4, /* the image cannot be held by this container or this machine */
    PPMC_NOT_A_CONTAINER = 5, /* the first byte names no CM container kind */
    PPMC_TRUNCATED_INPUT = 6, /* the container ends early */
    PPMC_DAMAGED_INPUT = 7,   /* the container does not describe its content exactly */
    /* Why ppmc_ppm_info takes a file for no image (since 1.3.0). */
    PPMC_NOT_PPM = 8,         /* the file does not start with "P6" and a line feed */
    PPMC_PPM_UNSUPPORTED = 9, /* a number unreadable, a side of 0, a maximum value not 255 */
    PPMC_PPM_TRUNCATED = 10,  /* the pixels end before width x height x 3 bytes */
    /* Damage found inside an FSE block of an fsecodec container; the text is
     * the FSE coder's name for it. */
    PPMC_FSE_GENERIC = 16,
    PPMC_FSE_DST_SIZE_TOO_SMALL = 17,
    PPMC_FSE_SRC_SIZE_WRONG = 18,
    PPMC_FSE_CORRUPTION_DETECTED = 19,
    PPMC_FSE_TABLE_LOG_TOO_LARGE = 20,
    PPMC_FSE_MAX_SYMBOL_VALUE_TOO_LARGE = 21,
    PPMC_FSE_MAX_SYMBOL_VALUE_TOO_SMALL = 22,
    PPMC_FSE_WORKSPACE_TOO_SMALL = 23
} ppmc_status;

/* A short message for any status (for an unknown value too); static text. */
PPMC_API const char* ppmc_status_text(ppmc_status status);
/* Non-zero for the statuses that mean the input container is damaged or
 * truncated (PPMC_NOT_A_CONTAINER, PPMC_TRUNCATED_INPUT, PPMC_DAMAGED_INPUT
 * and the PPMC_FSE_ statuses). */
PPMC_API int ppmc_status_is_damage(ppmc_status status);

/* ---- Memory ------------------------------------------------------------ */

/* Releases any memory the library handed out; NULL is allowed. */
PPMC_API void ppmc_free(void* memory);
/* Memory for the caller that ppmc_free releases: at least size bytes (one
 * for 0), or NULL when it cannot be had. A large block lies on huge pages
 * where the system grants them, which spares the library a page fault for
 * every 4 KiB it reads: meant for a file read whole and handed to the
 * coders (ppmc_cm_encoder_start_file_in_place, say). Since 1.2.0. */
PPMC_API void* ppmc_alloc(size_t size);

/* ---- Decoded content --------------------------------------------------- */

typedef enum ppmc_kind {
    PPMC_KIND_IMAGE = 1, /* width, height and pixels */
    PPMC_KIND_BYTES = 2  /* CM data kind or fsecodec pass-through: bytes */
} ppmc_kind;

/* What a container holds. For an image, data holds width x height x 3
 * bytes of RGB pixels and size says how many; for bytes, data and size are
 * the bytes. data is the caller's to release with ppmc_free. */
typedef struct ppmc_content {
    ppmc_kind kind;
    uint32_t width;
    uint32_t height;
    uint8_t* data;
    size_t size;
} ppmc_content;

/* What a container's header says, read without decoding anything. For an
 * image, width and height; for bytes, size is the exact restored size when
 * the container tells it (fsecodec pass-through) and 0 when it cannot be
 * known before decoding (CM data kind). */
typedef struct ppmc_info {
    ppmc_kind kind;
    uint32_t width;
    uint32_t height;
    uint64_t size;
} ppmc_info;

/* ---- PPM files ---------------------------------------------------------- */

/* Where a binary PPM file's image lies: its size, and the offset of its
 * first pixel byte in the file (width x height x 3 bytes follow there; any
 * bytes after them are not the image's). */
typedef struct ppmc_ppm_header {
    uint32_t width;
    uint32_t height;
    size_t pixel_offset;
} ppmc_ppm_header;

/* Reads a PPM file's header as ppmc_fse_encode_file reads it: "P6" and a line
 * feed, then the width, height and maximum value as C's scanf reads three
 * unsigned numbers (white space of any kind and length before each, an
 * optional sign), then one byte of any value, then the pixels. The maximum
 * value must be 255 and the sides at least 1. This reading is chosen over
 * cmenc's because it is the usual one for a PPM header without comments
 * (any white space between the numbers) and takes every header the decoders
 * write. cmenc reads exactly one separator byte, of any value, after each
 * side and then "255" and a line feed: a file accepted here may be coded by
 * the CM calls as data, and the odd header cmenc takes with a separator
 * other than white space is refused here. The size is not checked against
 * the containers' limits (fsecodec passes an image with a side past 65535
 * through). Returns PPMC_OK and fills header, or PPMC_NOT_PPM,
 * PPMC_PPM_UNSUPPORTED, PPMC_PPM_TRUNCATED or PPMC_IMAGE_TOO_LARGE (the
 * pixels cannot be addressed on this machine) and leaves header zeroed.
 * Since 1.3.0. */
PPMC_API ppmc_status ppmc_ppm_info(const uint8_t* file, size_t size, ppmc_ppm_header* header);

/* The longest PPM header the decoders write. */
#define PPMC_PPM_HEADER_MAX_BYTES 29u
/* Writes the header the decoders write before an image's pixels in a PPM
 * file, "P6\n<width> <height>\n255\n", at out (capacity bytes of room;
 * PPMC_PPM_HEADER_MAX_BYTES always do); *size receives its length. For a
 * caller that puts rows decoded apart together into a file.
 * PPMC_INVALID_ARGUMENT for a zero side or too little room. Since 1.3.0. */
PPMC_API ppmc_status ppmc_ppm_write_header(uint32_t width, uint32_t height, uint8_t* out, size_t capacity,
                                           size_t* size);

/* ---- CM codec, one-shot calls ----------------------------------------- */

/* Codes an image as a CM container of the image kind; the bytes are those
 * cmenc writes for a PPM file of the same pixels. width and height at least
 * 1. Takes about 100 MB for the model during the call. */
PPMC_API ppmc_status ppmc_cm_encode_image(const uint8_t* pixels, size_t stride, uint32_t width,
                                          uint32_t height, uint8_t** out, size_t* out_size);
/* Codes any bytes (size may be 0) as a CM container of the data kind. */
PPMC_API ppmc_status ppmc_cm_encode_bytes(const uint8_t* data, size_t size, uint8_t** out, size_t* out_size);
/* Codes the bytes of a whole file as cmenc does: an accepted PPM image as
 * the image kind, anything else as the data kind. */
PPMC_API ppmc_status ppmc_cm_encode_file(const uint8_t* file, size_t size, uint8_t** out, size_t* out_size);

/* Reads the kind and, for an image, the size from a container's header. An
 * image header with a zero width or height, or a size past 32 bits, is
 * PPMC_DAMAGED_INPUT (no encoder writes one), here and in every decoder.
 * This is also the whole check of a CM container's structure: past its
 * header it has none that can be checked without decoding (an image's
 * samples are an arithmetic-coded stream, which decodes to a full image even
 * when cut short; a data kind's LZW codes are checked as they are decoded).
 * A container it accepts is decoded, but for the caller's limits, memory,
 * and a bad code in a data kind. */
PPMC_API ppmc_status ppmc_cm_info(const uint8_t* container, size_t size, ppmc_info* info);
/* Decodes any CM container. On PPMC_DAMAGED_INPUT from a data-kind
 * container, content holds the bytes restored before the damage (cmdec
 * writes them); on every other failure it is empty. An image container that
 * ends early decodes to the full image, as the format has it. */
PPMC_API ppmc_status ppmc_cm_decode(const uint8_t* container, size_t size, uint64_t max_pixels,
                                    uint64_t max_bytes, ppmc_content* content);
/* Decodes a container into the bytes of the file cmdec writes: a PPM image
 * ("P6\n<width> <height>\n255\n" and the pixels) or the restored data. Same
 * statuses and partial result as ppmc_cm_decode. */
PPMC_API ppmc_status ppmc_cm_decode_file(const uint8_t* container, size_t size, uint64_t max_pixels,
                                         uint64_t max_bytes, uint8_t** out, size_t* out_size);

/* ---- CM codec, stepwise calls ----------------------------------------- */
/* A CM image takes seconds to minutes. The stepwise calls code it a few rows
 * at a time, so that a caller can show progress and stop between steps. An
 * image is coded in 3 x height rows (the green, blue and red planes in
 * turn); any sequence of step sizes gives the same bytes. A coder may be
 * freed at any time, finished or not. The one-shot calls are these run to
 * the end. */

typedef struct ppmc_cm_encoder ppmc_cm_encoder;
typedef struct ppmc_cm_decoder ppmc_cm_decoder;

/* Starts coding an image; the pixels are copied, so the caller may release
 * them on return. The model (about 100 MB of address space) is allocated by
 * the first ppmc_cm_encoder_code_rows or ppmc_cm_encoder_finish, which
 * return PPMC_OUT_OF_MEMORY when it cannot be had; a caller that releases
 * its pixels first never holds them beside it. */
PPMC_API ppmc_status ppmc_cm_encoder_start(const uint8_t* pixels, size_t stride, uint32_t width,
                                           uint32_t height, ppmc_cm_encoder** encoder);
/* Starts coding the bytes of a whole file as cmenc decides: an encoder of
 * the image for an accepted PPM image, or of the data kind (which has no
 * rows: ppmc_cm_encoder_finish codes it) for anything else. The bytes are
 * copied. Fails as ppmc_cm_encode_file does. */
PPMC_API ppmc_status ppmc_cm_encoder_start_file(const uint8_t* file, size_t size, ppmc_cm_encoder** encoder);
/* As ppmc_cm_encoder_start_file, but codes from the caller's bytes instead of
 * a copy, so that a large image is held once. The bytes must stay until the
 * encoder is finished or freed; while it works it rearranges the pixels in
 * place, and puts them back when finished or freed (on failure of this call
 * they are as they were). Since 1.1.0. */
PPMC_API ppmc_status ppmc_cm_encoder_start_file_in_place(uint8_t* file, size_t size,
                                                         ppmc_cm_encoder** encoder);
/* Codes up to rows more rows; *done and *total (either may be NULL) receive
 * the rows coded so far and the rows in all. Once it has failed, an encoder
 * returns the same status from every further step. */
PPMC_API ppmc_status ppmc_cm_encoder_code_rows(ppmc_cm_encoder* encoder, uint32_t rows, uint64_t* done,
                                               uint64_t* total);
/* Codes whatever rows remain and hands out the whole container. The encoder
 * must still be freed. */
PPMC_API ppmc_status ppmc_cm_encoder_finish(ppmc_cm_encoder* encoder, uint8_t** out, size_t* out_size);
/* Releases the encoder and its model at any step, which is how a caller
 * cancels; NULL is allowed. */
PPMC_API void ppmc_cm_encoder_free(ppmc_cm_encoder* encoder);

/* Starts decoding a container; the container is copied. Reads the header,
 * applies the limits and allocates the output and, for an image, the model;
 * info (may be NULL) receives what the header says. A data-kind container
 * has no rows: it is decoded by ppmc_cm_decoder_finish. */
PPMC_API ppmc_status ppmc_cm_decoder_start(const uint8_t* container, size_t size, uint64_t max_pixels,
                                           uint64_t max_bytes, ppmc_cm_decoder** decoder, ppmc_info* info);
/* Decodes up to rows more rows, as ppmc_cm_encoder_code_rows codes them. */
PPMC_API ppmc_status ppmc_cm_decoder_code_rows(ppmc_cm_decoder* decoder, uint32_t rows, uint64_t* done,
                                               uint64_t* total);
/* As ppmc_cm_decoder_start, for a decoder meant to hand out the bytes of the
 * file cmdec writes: an image is decoded behind room for its PPM header, so
 * ppmc_cm_decoder_finish_file needs no copy. Since 1.2.0. */
PPMC_API ppmc_status ppmc_cm_decoder_start_file(const uint8_t* container, size_t size, uint64_t max_pixels,
                                                uint64_t max_bytes, ppmc_cm_decoder** decoder,
                                                ppmc_info* info);
/* Decodes whatever remains and hands out the content (statuses and partial
 * content as ppmc_cm_decode). The decoder must still be freed. */
PPMC_API ppmc_status ppmc_cm_decoder_finish(ppmc_cm_decoder* decoder, ppmc_content* content);
/* Decodes whatever remains and hands out the bytes of the file cmdec writes
 * (statuses and partial result as ppmc_cm_decode_file). Either finish works
 * on a decoder from either start; the form the decoder was not started for
 * costs a move of the pixels. The decoder must still be freed. Since
 * 1.2.0. */
PPMC_API ppmc_status ppmc_cm_decoder_finish_file(ppmc_cm_decoder* decoder, uint8_t** out, size_t* out_size);
/* Releases the decoder, its model and any output not yet handed out, at
 * any step; NULL is allowed. */
PPMC_API void ppmc_cm_decoder_free(ppmc_cm_decoder* decoder);

/* ---- CM codec, banded container ---------------------------------------- */
/* One arithmetic-coded stream is serial. The banded container (kind byte
 * 'B') holds an image as horizontal bands of rows, each coded on its own,
 * exactly as the image kind codes an image of those rows, with an XXH64
 * checksum of its pixels. The bands are coded in parallel, a decoder can
 * decode only the bands that hold some rows, and damage to a band is found:
 * a decoder reports PPMC_DAMAGED_INPUT and hands out no pixels. A damaged
 * band table is refused before any band is decoded. Each band costs a little
 * size (its model starts afresh): about 0.7% for two bands on a 3.4
 * megapixel photograph.
 *
 * Threads: 0 for as many as the processors the calling process may run on,
 * 1 for the calling thread only, n for at most n; never more than the bands.
 * Each band being coded holds its own model (about 100 MB of address space,
 * 25 to 30 MB resident), so a call takes up to that much per thread beside
 * the image. The container's bytes depend on the pixels and the band choice
 * alone, never on the threads or the machine. The calls existing before
 * 1.3.0 decode banded containers too, on the calling thread. Since 1.3.0. */

/* The band choice: PPMC_CM_BANDS_AUTO picks the count from the image size
 * alone (one band per started 2,097,152 pixels); otherwise 1 to
 * PPMC_CM_MAX_BANDS bands, no more than the image has rows. */
#define PPMC_CM_BANDS_AUTO 0u
#define PPMC_CM_MAX_BANDS 4096u

/* As ppmc_cm_encode_image and ppmc_cm_encode_file, as a banded container
 * (input that is not an image stays the data kind). */
PPMC_API ppmc_status ppmc_cm_encode_image_banded(const uint8_t* pixels, size_t stride, uint32_t width,
                                                 uint32_t height, uint32_t bands, unsigned threads,
                                                 uint8_t** out, size_t* out_size);
PPMC_API ppmc_status ppmc_cm_encode_file_banded(const uint8_t* file, size_t size, uint32_t bands,
                                                unsigned threads, uint8_t** out, size_t* out_size);
/* Makes a started encoder code a banded container; called before its first
 * step, after any of the starts. Steps code the bands in flight side by
 * side, sharing the rows asked for. Does nothing for the data kind. */
PPMC_API ppmc_status ppmc_cm_encoder_set_bands(ppmc_cm_encoder* encoder, uint32_t bands, unsigned threads);

/* As ppmc_cm_decode and ppmc_cm_decode_file, decoding the bands of a banded
 * container on threads. */
PPMC_API ppmc_status ppmc_cm_decode_threaded(const uint8_t* container, size_t size, uint64_t max_pixels,
                                             uint64_t max_bytes, unsigned threads, ppmc_content* content);
PPMC_API ppmc_status ppmc_cm_decode_file_threaded(const uint8_t* container, size_t size, uint64_t max_pixels,
                                                  uint64_t max_bytes, unsigned threads, uint8_t** out,
                                                  size_t* out_size);
/* Sets a started decoder's threads, before its first step. */
PPMC_API ppmc_status ppmc_cm_decoder_set_threads(ppmc_cm_decoder* decoder, unsigned threads);
/* Decodes rows [first_row, first_row + row_count) of an image container
 * into an image of row_count rows. Of a banded container only the bands
 * holding those rows are decoded and checked, and the limits apply to
 * their rows; a plain container is decoded whole. PPMC_INVALID_ARGUMENT
 * for no rows, rows past the image, or a data container. */
PPMC_API ppmc_status ppmc_cm_decode_rows(const uint8_t* container, size_t size, uint32_t first_row,
                                         uint32_t row_count, uint64_t max_pixels, uint64_t max_bytes,
                                         unsigned threads, ppmc_content* content);

/* A band of a banded container, as its table gives it. */
typedef struct ppmc_cm_band {
    uint32_t first_row;
    uint32_t rows;
    uint64_t offset;   /* where its coded bytes start in the container */
    uint64_t size;     /* how many coded bytes it has */
    uint64_t checksum; /* XXH64 (seed 0) of its pixels, rows top to bottom, red, green, blue */
} ppmc_cm_band;

/* Reads and checks a container's band table: *band_count receives the
 * number of bands (0 for a plain container) and bands the first `capacity`
 * of them. A damaged table gives the status a decoder would. */
PPMC_API ppmc_status ppmc_cm_bands(const uint8_t* container, size_t size, uint32_t* band_count,
                                   ppmc_cm_band* bands, uint32_t capacity);

/* Coding one image's bands apart (in several processes, or a browser's
 * workers, each holding its own model): each coder starts from the whole
 * image, sets the same band choice and selects some of the bands; the
 * parts, joined in band order, are the container the one-shot calls write.
 * Decoding apart: ppmc_cm_bands gives the layout, and a decoder started
 * for the rows of some bands decodes and checks those bands alone. */

/* *band_count receives the number of bands of the encoder's image once
 * ppmc_cm_encoder_set_bands has set them (whatever bands are selected), 0
 * for the plain container or the data kind. */
PPMC_API ppmc_status ppmc_cm_encoder_bands(const ppmc_cm_encoder* encoder, uint32_t* band_count);
/* Makes a banded encoder code only bands [first_band, first_band +
 * band_count), after ppmc_cm_encoder_set_bands and before the first step.
 * Its steps count those bands' rows, and it hands out the banded container
 * of an image of those rows alone, in those bands. PPMC_INVALID_ARGUMENT
 * for an encoder without bands, no bands, bands past the last, or after a
 * step. */
PPMC_API ppmc_status ppmc_cm_encoder_select_bands(ppmc_cm_encoder* encoder, uint32_t first_band,
                                                  uint32_t band_count);
/* Stacks banded containers of images of the same width, top to bottom, into
 * one (out is the caller's to release): for the parts of one image coded
 * apart, in band order, exactly the container ppmc_cm_encode_image_banded
 * writes. Each part's table is read and checked as a decoder does (the
 * bands are not decoded). PPMC_INVALID_ARGUMENT for no parts, a plain
 * container, widths that differ, or more than PPMC_CM_MAX_BANDS bands or
 * 2^32 - 1 rows in all. */
PPMC_API ppmc_status ppmc_cm_join_bands(const uint8_t* const* parts, const size_t* sizes, uint32_t count,
                                        uint8_t** out, size_t* out_size);
/* As ppmc_cm_decoder_start, for rows [first_row, first_row + row_count) of
 * an image container, as ppmc_cm_decode_rows decodes them (only the bands
 * holding them, the limits on their rows; a plain container whole): the
 * steps count the rows decoded, ppmc_cm_decoder_finish hands out an image
 * of row_count rows. info receives the whole image's header. */
PPMC_API ppmc_status ppmc_cm_decoder_start_rows(const uint8_t* container, size_t size, uint32_t first_row,
                                                uint32_t row_count, uint64_t max_pixels, uint64_t max_bytes,
                                                ppmc_cm_decoder** decoder, ppmc_info* info);

/* ---- fsecodec ---------------------------------------------------------- */

/* The coding and decoding calls take a thread count: 0 runs on as many
 * threads as there are processors the calling process may run on (its CPU
 * affinity), 1 on the calling thread only, n on at most n threads. An image
 * too small to gain from threads is done on the calling thread. The
 * container, the decoded bytes and every status are the same for every
 * thread count; a container damaged in several places is reported by its
 * first fault. */

/* Codes an image as an fsecodec container, normal or astro mode (astro
 * non-zero). The container holds sides up to 65535 and fewer than 2^31
 * pixels; a larger image gives PPMC_IMAGE_TOO_LARGE. */
PPMC_API ppmc_status ppmc_fse_encode_image(const uint8_t* pixels, size_t stride, uint32_t width,
                                           uint32_t height, int astro, unsigned threads, uint8_t** out,
                                           size_t* out_size);
/* Codes the bytes of a whole file as `fsecodec c` does: a PPM image it can
 * hold is coded, anything else is stored in the pass-through form. */
PPMC_API ppmc_status ppmc_fse_encode_file(const uint8_t* file, size_t size, int astro, unsigned threads,
                                          uint8_t** out, size_t* out_size);
/* Reads a container's five-byte header without decoding: an image's width
 * and height, or the pass-through form's exact size. PPMC_TRUNCATED_INPUT
 * when fewer than five bytes are given, PPMC_DAMAGED_INPUT for an image of
 * 2^31 or more pixels (no encoder writes one). The chunks are not read. */
PPMC_API ppmc_status ppmc_fse_info(const uint8_t* container, size_t size, ppmc_info* info);
/* Checks a container's structure without decoding it: the header, and every
 * chunk header against the planes the header announces and the bytes there
 * are. A fault found gives the status ppmc_fse_decode gives for it
 * (PPMC_TRUNCATED_INPUT or PPMC_DAMAGED_INPUT); damage inside an FSE block
 * (the PPMC_FSE_ statuses, or a block that fills its chunk wrongly) is only
 * found by decoding, and bytes past the last chunk are ignored, as the
 * decoders ignore them. PPMC_OK for the pass-through form. Takes no memory,
 * and time in proportion to the chunks rather than the pixels. Since 1.3.0. */
PPMC_API ppmc_status ppmc_fse_check(const uint8_t* container, size_t size);
/* Decodes an fsecodec container into an image or the pass-through bytes. */
PPMC_API ppmc_status ppmc_fse_decode(const uint8_t* container, size_t size, uint64_t max_pixels,
                                     uint64_t max_bytes, unsigned threads, ppmc_content* content);
/* Decodes a container into the bytes of the file `fsecodec d` writes. */
PPMC_API ppmc_status ppmc_fse_decode_file(const uint8_t* container, size_t size, uint64_t max_pixels,
                                          uint64_t max_bytes, unsigned threads, uint8_t** out,
                                          size_t* out_size);

/* ---- fsecodec, reusable coders ----------------------------------------- */
/* An encoder or decoder keeps its threads and its working memory (the planes
 * of the largest image it has coded, the chunk buffers) from one call to the
 * next, so that images coded in turn through it fault in no fresh memory
 * and start no threads after the first. Each call gives exactly what the
 * one-shot call gives, with the same statuses, and hands out its output the
 * same way (released with ppmc_free). A failed call leaves the coder as
 * usable as before. A coder belongs to one thread at a time; different
 * coders may run at once. Freeing it (NULL is allowed) gives its memory
 * back and ends its threads. Since 1.2.0. */

typedef struct ppmc_fse_encoder ppmc_fse_encoder;
typedef struct ppmc_fse_decoder ppmc_fse_decoder;

/* Makes a coder for the thread count of the one-shot calls: 0 counts the
 * processors the calling process may run on now. No thread is started
 * before a call needs one, and none ever for a count of 1. */
PPMC_API ppmc_status ppmc_fse_encoder_create(unsigned threads, ppmc_fse_encoder** encoder);
/* As ppmc_fse_encode_image and ppmc_fse_encode_file. */
PPMC_API ppmc_status ppmc_fse_encoder_encode_image(ppmc_fse_encoder* encoder, const uint8_t* pixels,
                                                   size_t stride, uint32_t width, uint32_t height, int astro,
                                                   uint8_t** out, size_t* out_size);
PPMC_API ppmc_status ppmc_fse_encoder_encode_file(ppmc_fse_encoder* encoder, const uint8_t* file, size_t size,
                                                  int astro, uint8_t** out, size_t* out_size);
PPMC_API void ppmc_fse_encoder_free(ppmc_fse_encoder* encoder);

/* As ppmc_fse_encoder_create, for decoding. */
PPMC_API ppmc_status ppmc_fse_decoder_create(unsigned threads, ppmc_fse_decoder** decoder);
/* As ppmc_fse_decode and ppmc_fse_decode_file. */
PPMC_API ppmc_status ppmc_fse_decoder_decode(ppmc_fse_decoder* decoder, const uint8_t* container, size_t size,
                                             uint64_t max_pixels, uint64_t max_bytes, ppmc_content* content);
PPMC_API ppmc_status ppmc_fse_decoder_decode_file(ppmc_fse_decoder* decoder, const uint8_t* container,
                                                  size_t size, uint64_t max_pixels, uint64_t max_bytes,
                                                  uint8_t** out, size_t* out_size);
PPMC_API void ppmc_fse_decoder_free(ppmc_fse_decoder* decoder);

/* ---- Experimental ------------------------------------------------------ */
/* Calls for benchmarks and demonstration pages, declared only where the user
 * defines PPMC_EXPERIMENTAL before including this header. They tell about or
 * steer how this build runs rather than what it produces; they may change or
 * go in any release, so a program that uses them should link the library
 * statically, or check ppmc_version_number. Exported since 1.3.0. */
#ifdef PPMC_EXPERIMENTAL

/* The name of the CM mixer kernel path this process runs: "avx512", "avx2",
 * "vec128" or "portable". Every path gives the same bytes. */
PPMC_API const char* ppmc_cm_kernel_path(void);

/* Holds the CM mixer kernels of this process at or below the path named
 * (one of the names above) from the next image coded on; the best path the
 * processor has below the limit runs. PPMC_INVALID_ARGUMENT for another
 * name. For benchmarks comparing the paths; set it while no CM coder
 * runs. */
PPMC_API ppmc_status ppmc_cm_limit_kernel_path(const char* highest);

#endif

#ifdef __cplusplus
}
#endif

#endif
