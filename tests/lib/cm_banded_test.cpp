// The banded CM container through the public API: each band's bytes are the
// image kind's for its rows, the bytes do not depend on threads or steps,
// every decoding call restores the pixels, some rows decode alone, and
// damage to the table or a band is reported with no pixels handed out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cm_banded.h"
#include "ppmcodecs/ppmcodecs.h"
#include "test_files.h"
#include "test_ppm.h"

namespace {

struct Picture {
    uint32_t width;
    uint32_t height;
    Bytes pixels;  // tightly packed RGB
};

// Gradients with noise, so that every band has something to learn.
Picture makePicture(uint32_t width, uint32_t height, uint32_t seed = 1) {
    // The size is computed in size_t so that width * height * 3 cannot wrap in 32 bits before the
    // buffer is allocated.
    Picture p{width, height, Bytes(size_t(width) * height * 3)};
    // The seed only sets the starting noise state, so pictures made with seeds 1, 3 and 7 differ
    // while keeping the same gradients.
    uint32_t noise = seed * 2654435761u;
    for (size_t i = 0; i < p.pixels.size(); i++) {
        // The noise state advances once per byte by a multiply-add that wraps modulo 2^32; only
        // its top four bits are used below.
        noise = noise * 1664525u + 1013904223u;
        const size_t pixel = i / 3;
        // Each byte is its column times 2, 3 or 4 by channel, plus its row times 3, plus noise
        // from 0 to 15, cut to eight bits. For example, at width 17, byte 4 is pixel 1, column 1,
        // row 0, channel 1, giving 1 * 3 + 0 + noise.
        p.pixels[i] = uint8_t((pixel % width) * (2 + i % 3) + (pixel / width) * 3 + (noise >> 28));
    }
    return p;
}

// Every buffer the library hands out is copied here and then released with ppmc_free. When a call
// leaves the pointer null and the size 0, the copy is empty, which is what the failure checks
// compare against.
Bytes take(uint8_t* data, size_t size) {
    Bytes bytes(data, data + size);
    ppmc_free(data);
    return bytes;
}

// A banded encode of the whole picture. The status is checked with EXPECT rather than ASSERT
// because ASSERT cannot return from a function that yields a value, so a failure still returns
// whatever bytes were left.
Bytes encodeBanded(const Picture& p, uint32_t bands, unsigned threads) {
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_encode_image_banded(p.pixels.data(), 0, p.width, p.height, bands, threads, &out, &size),
              PPMC_OK);
    return take(out, size);
}

// The plain image container of the given rows. It is the reference for each band's bytes and the
// non-banded container in the row tests.
Bytes encodePlain(const uint8_t* pixels, uint32_t width, uint32_t height) {
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_encode_image(pixels, 0, width, height, &out, &size), PPMC_OK);
    return take(out, size);
}

// The count is asked for first, with a null array and a capacity of 0, and the table is then read
// into a vector of exactly that size. A plain container reports 0 bands, so the result is then
// empty.
std::vector<ppmc_cm_band> bandsOf(const Bytes& container) {
    uint32_t count = 0;
    EXPECT_EQ(ppmc_cm_bands(container.data(), container.size(), &count, nullptr, 0), PPMC_OK);
    std::vector<ppmc_cm_band> bands(count);
    EXPECT_EQ(ppmc_cm_bands(container.data(), container.size(), &count, bands.data(), count), PPMC_OK);
    return bands;
}

// The status together with whatever the call left in its content, so that callers can check that a
// failing call hands out no pixels.
struct Decoded {
    ppmc_status status;
    uint32_t width;
    uint32_t height;
    Bytes pixels;
};

// A maxPixels of 0 is the default in every successful call here, so it sets no limit. A positive
// value counts the pixels of the bands that are touched.
Decoded decodeRows(const Bytes& container, uint32_t first, uint32_t count, unsigned threads = 1,
                   uint64_t maxPixels = 0) {
    ppmc_content content;
    Decoded d{};
    d.status = ppmc_cm_decode_rows(container.data(), container.size(), first, count, maxPixels, 0, threads,
                                   &content);
    // The content fields are read whatever the status, so a refused call is checked to have left
    // no pixel data behind.
    d.width = content.width;
    d.height = content.height;
    d.pixels = take(content.data, content.size);
    return d;
}

Decoded decodeThreaded(const Bytes& container, unsigned threads, uint64_t maxPixels = 0,
                       uint64_t maxBytes = 0) {
    ppmc_content content;
    Decoded d{};
    d.status =
        ppmc_cm_decode_threaded(container.data(), container.size(), maxPixels, maxBytes, threads, &content);
    d.width = content.width;
    d.height = content.height;
    d.pixels = take(content.data, content.size);
    // A failing threaded decode must hand out nothing; every caller gets this check for free.
    if (d.status != PPMC_OK) {
        EXPECT_TRUE(d.pixels.empty());
    }
    return d;
}

// A stepwise encoder set to bands, taken in uneven steps.
Bytes encodeInSteps(const Picture& p, uint32_t bands, unsigned threads) {
    ppmc_cm_encoder* encoder = nullptr;
    EXPECT_EQ(ppmc_cm_encoder_start(p.pixels.data(), 0, p.width, p.height, &encoder), PPMC_OK);
    EXPECT_EQ(ppmc_cm_encoder_set_bands(encoder, bands, threads), PPMC_OK);
    uint64_t done = 0;
    // total starts at 1 so that the loop runs before the encoder has reported the real total.
    uint64_t total = 1;
    uint64_t before = 0;
    for (uint32_t step = 1; done < total; step++) {
        // step % 5 runs 1, 2, 3, 4, 0, 1, and so on, so some steps ask for zero rows and must then
        // make no progress.
        EXPECT_EQ(ppmc_cm_encoder_code_rows(encoder, step % 5, &done, &total), PPMC_OK);
        // Progress is counted three units per row, so a 23-row picture reports a total of 69.
        EXPECT_EQ(total, uint64_t(3) * p.height);
        EXPECT_GE(done, before);
        // No step may do more than it asked for. done never goes back, and a step asking for 0
        // leaves it unchanged.
        EXPECT_LE(done - before, step % 5);
        before = done;
    }
    // The bands are laid out; another layout can no longer be chosen.
    EXPECT_EQ(ppmc_cm_encoder_set_bands(encoder, 1, 1), PPMC_INVALID_ARGUMENT);
    uint8_t* out = nullptr;
    size_t size = 0;
    // finish hands out the whole container once every row has been coded.
    EXPECT_EQ(ppmc_cm_encoder_finish(encoder, &out, &size), PPMC_OK);
    ppmc_cm_encoder_free(encoder);
    return take(out, size);
}

// Each band's coded bytes are those of the image kind for an image of its
// rows, after its kind byte and sizes: any plain CM decoder can check them.
TEST(CmBanded, EveryBandIsThePlainContainerOfItsRows) {
    // bands is the number asked for and expectedBands the number the container actually holds.
    struct Case {
        uint32_t width, height, bands, expectedBands;
    } cases[] = {
        {17, 9, 1, 1},                   // one band: a checksummed image
        {17, 9, 2, 2},                   // 5 and 4 rows
        {5, 7, 3, 3},                    // 3, 2, 2
        {6, 3, 8, 3},                    // more bands asked than rows
        {40, 30, PPMC_CM_BANDS_AUTO, 1}  // small: automatic is one band
    };
    // Each case is encoded on one thread and checked band by band against a plain encode of the
    // same rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " bands " +
                     std::to_string(c.bands));
        const Picture p = makePicture(c.width, c.height);
        const Bytes container = encodeBanded(p, c.bands, 1);
        ASSERT_FALSE(container.empty());
        // Even a single band is written as the banded kind, marked by its first byte.
        EXPECT_EQ(container[0], 'B');
        const std::vector<ppmc_cm_band> bands = bandsOf(container);
        ASSERT_EQ(bands.size(), c.expectedBands);
        // row adds up the rows of the bands so far, so each band must start right where the last
        // one ended, beginning at row 0.
        uint32_t row = 0;
        for (const ppmc_cm_band& band : bands) {
            EXPECT_EQ(band.first_row, row);
            row += band.rows;
            // This points at the band's first row in the source pixels; the offset is in size_t so
            // that row * width * 3 cannot wrap.
            const uint8_t* first = p.pixels.data() + size_t(band.first_row) * c.width * 3;
            const Bytes plain = encodePlain(first, c.width, band.rows);
            const size_t headerBytes = 3;  // kind byte and two one-byte sizes at these sizes
            // Every width and height in these cases is below 128, so each size takes one varint
            // byte; a band of 5 rows at width 17 drops exactly 3 bytes from its plain container.
            ASSERT_EQ(band.size, plain.size() - headerBytes);
            EXPECT_TRUE(
                std::equal(plain.begin() + headerBytes, plain.end(), container.begin() + long(band.offset)));
        }
        EXPECT_EQ(row, c.height);
        // The last band must end the file exactly, with nothing after it.
        EXPECT_EQ(bands.back().offset + bands.back().size, container.size());
        ppmc_info info;
        // ppmc_cm_info describes the whole image, not one band.
        ASSERT_EQ(ppmc_cm_info(container.data(), container.size(), &info), PPMC_OK);
        EXPECT_EQ(info.kind, PPMC_KIND_IMAGE);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
    }
}

// The automatic choice depends on the size alone, a band per started 2 MiP;
// the bands are spread evenly. These are rules of the format: files written
// today must be written the same way tomorrow.
TEST(CmBanded, BandLayoutRules) {
    struct Case {
        uint32_t requested, width, height, bands;
    } cases[] = {
        {0, 2048, 1024, 1},          {0, 2048, 1025, 2}, {0, 2268, 1512, 2},  // the 10 MB photograph
        {0, 4000, 3000, 6},          {0, 1, 3, 1},       {0, 65535, 65535, 2048},
        {0, UINT32_MAX, 9000, 4096}, {5, 10, 3, 3},      {4096, 10, 5000, 4096},
    };
    // With a requested count of 0 the count is chosen automatically. 2048 x 1024 is exactly 2 MiP
    // and gives 1 band; one more row gives 2; 4000 x 3000 is about 5.7 MiP and gives 6; 65535 x
    // 65535 gives 2048. The largest case stops at 4096. A requested count is cut to the number of
    // rows, so 5 asked for 3 rows gives 3.
    for (const Case& c : cases)
        EXPECT_EQ(cm::chooseBands(c.requested, c.width, c.height), c.bands) << c.width << "x" << c.height;
    // 10 rows in 4 bands: 3, 3, 2, 2.
    const uint32_t rows[] = {3, 3, 2, 2};
    // 10 / 4 is 2 rows each, and the remainder of 2 goes to the first two bands, so the bands
    // start at rows 0, 3, 6 and 8.
    for (uint32_t b = 0; b < 4; b++) {
        EXPECT_EQ(cm::bandRows(10, 4, b), rows[b]);
        EXPECT_EQ(cm::bandFirstRow(10, 4, b), b == 0 ? 0 : cm::bandFirstRow(10, 4, b - 1) + rows[b - 1]);
    }
}

// The file never depends on the threads or on how the steps were taken.
TEST(CmBanded, SameBytesOnAnyThreadsAndSteps) {
    const Picture p = makePicture(31, 23, 7);
    // The one-thread encode is the reference that every other thread count and step pattern must
    // reproduce byte for byte.
    const Bytes reference = encodeBanded(p, 4, 1);
    for (const unsigned threads : {0u, 2u, 3u, 8u}) {
        EXPECT_EQ(encodeBanded(p, 4, threads), reference) << threads << " threads";
        EXPECT_EQ(encodeInSteps(p, 4, threads), reference) << threads << " threads, in steps";
    }
    // The same from a file's bytes, copied or coded in place.
    const Bytes file = ppmFile(p.width, p.height, p.pixels);
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(ppmc_cm_encode_file_banded(file.data(), file.size(), 4, 2, &out, &size), PPMC_OK);
    EXPECT_EQ(take(out, size), reference);
    // The in-place encoder works on a copy; the last check shows that it leaves that buffer equal
    // to the file.
    Bytes inPlace = file;
    ppmc_cm_encoder* encoder = nullptr;
    ASSERT_EQ(ppmc_cm_encoder_start_file_in_place(inPlace.data(), inPlace.size(), &encoder), PPMC_OK);
    ASSERT_EQ(ppmc_cm_encoder_set_bands(encoder, 4, 2), PPMC_OK);
    // finish is called with no steps taken, so it codes all the rows itself.
    ASSERT_EQ(ppmc_cm_encoder_finish(encoder, &out, &size), PPMC_OK);
    ppmc_cm_encoder_free(encoder);
    EXPECT_EQ(take(out, size), reference);
    EXPECT_EQ(inPlace, file);
}

// Input that is not an image stays the data kind, bands or not.
TEST(CmBanded, DataStaysTheDataKind) {
    const Bytes text = bytesOf("not an image at all\n");
    uint8_t* banded = nullptr;
    size_t bandedSize = 0;
    // Two bands are asked for, with 0 threads, and the result must still match the plain data
    // encode byte for byte.
    ASSERT_EQ(ppmc_cm_encode_file_banded(text.data(), text.size(), 2, 0, &banded, &bandedSize), PPMC_OK);
    uint8_t* plain = nullptr;
    size_t plainSize = 0;
    ASSERT_EQ(ppmc_cm_encode_file(text.data(), text.size(), &plain, &plainSize), PPMC_OK);
    EXPECT_EQ(take(banded, bandedSize), take(plain, plainSize));
}

// Every decoding call restores the pixels: the calls from before the banded
// container, the threaded ones, the stepwise decoder in uneven steps.
TEST(CmBanded, EveryDecoderRestoresThePixels) {
    const Picture p = makePicture(29, 19, 3);
    // 19 rows in 3 bands split into 7, 6 and 6, coded with 0 threads.
    const Bytes container = encodeBanded(p, 3, 0);
    for (const unsigned threads : {1u, 2u, 0u}) {
        const Decoded d = decodeThreaded(container, threads);
        ASSERT_EQ(d.status, PPMC_OK);
        EXPECT_EQ(d.width, p.width);
        EXPECT_EQ(d.height, p.height);
        EXPECT_EQ(d.pixels, p.pixels) << threads;
    }
    ppmc_content content;
    // The plain decode call, with both limits at 0, must read the banded kind too.
    ASSERT_EQ(ppmc_cm_decode(container.data(), container.size(), 0, 0, &content), PPMC_OK);
    EXPECT_EQ(take(content.data, content.size), p.pixels);

    const Bytes file = ppmFile(p.width, p.height, p.pixels);
    uint8_t* out = nullptr;
    size_t size = 0;
    // The file forms give back PPM file bytes, so they are compared with ppmFile rather than with
    // the raw pixels.
    ASSERT_EQ(ppmc_cm_decode_file(container.data(), container.size(), 0, 0, &out, &size), PPMC_OK);
    EXPECT_EQ(take(out, size), file);
    ASSERT_EQ(ppmc_cm_decode_file_threaded(container.data(), container.size(), 0, 0, 2, &out, &size),
              PPMC_OK);
    EXPECT_EQ(take(out, size), file);

    // The decoder is started both ways: the plain start finishes here with file bytes, just as the
    // file start does.
    for (const bool fileForm : {false, true}) {
        ppmc_cm_decoder* decoder = nullptr;
        ppmc_info info;
        ASSERT_EQ(fileForm
                      ? ppmc_cm_decoder_start_file(container.data(), container.size(), 0, 0, &decoder, &info)
                      : ppmc_cm_decoder_start(container.data(), container.size(), 0, 0, &decoder, &info),
                  PPMC_OK);
        EXPECT_EQ(info.kind, PPMC_KIND_IMAGE);
        EXPECT_EQ(info.height, p.height);
        // The thread count is set before the first step; once stepping has begun, the later call
        // below is refused.
        ASSERT_EQ(ppmc_cm_decoder_set_threads(decoder, 2), PPMC_OK);
        uint64_t done = 0;
        uint64_t total = 1;
        // step % 7 includes steps of 0 rows, and each status must be OK until done reaches total.
        for (uint32_t step = 1; done < total; step++)
            ASSERT_EQ(ppmc_cm_decoder_code_rows(decoder, step % 7, &done, &total), PPMC_OK);
        EXPECT_EQ(total, uint64_t(3) * p.height);
        EXPECT_EQ(ppmc_cm_decoder_set_threads(decoder, 1), PPMC_INVALID_ARGUMENT);
        ASSERT_EQ(ppmc_cm_decoder_finish_file(decoder, &out, &size), PPMC_OK);
        ppmc_cm_decoder_free(decoder);
        EXPECT_EQ(take(out, size), file);
    }
}

// Some rows decode alone, from the bands that hold them; a plain image
// container gives the same rows, decoded whole.
TEST(CmBanded, RowsDecodeFromTheirBands) {
    // Each band holds 5 rows of 13 pixels, or 65 pixels.
    const Picture p = makePicture(13, 20, 5);
    const Bytes banded = encodeBanded(p, 4, 0);  // rows 0-4, 5-9, 10-14, 15-19
    const Bytes plain = encodePlain(p.pixels.data(), p.width, p.height);
    struct Case {
        uint32_t first, count;
    } cases[] = {{0, 1}, {0, 5}, {4, 2}, {5, 5}, {7, 10}, {19, 1}, {0, 20}};
    for (const Case& c : cases) {
        const size_t rowBytes = size_t(p.width) * 3;
        const Bytes expected(p.pixels.begin() + long(c.first * rowBytes),
                             p.pixels.begin() + long((c.first + c.count) * rowBytes));
        // The plain container must give the same rows even though it decodes the whole image to
        // get them.
        for (const Bytes* container : {&banded, &plain}) {
            const Decoded d = decodeRows(*container, c.first, c.count, 2);
            ASSERT_EQ(d.status, PPMC_OK) << c.first << "+" << c.count;
            EXPECT_EQ(d.width, p.width);
            EXPECT_EQ(d.height, c.count);
            EXPECT_EQ(d.pixels, expected)
                << c.first << "+" << c.count << (container == &plain ? " plain" : "");
        }
    }
    // Only the bands of those rows count against the limits: rows 5-9 are
    // one band of 65 pixels.
    EXPECT_EQ(decodeRows(banded, 6, 2, 1, 65).status, PPMC_OK);
    EXPECT_EQ(decodeRows(banded, 6, 2, 1, 64).status, PPMC_OVER_LIMIT);
    // Rows 4 and 5 fall in bands 0 and 1, which hold 130 pixels, one more than the limit.
    EXPECT_EQ(decodeRows(banded, 4, 2, 1, 129).status, PPMC_OVER_LIMIT);  // two bands
    // A damaged band the rows do not reach is not decoded.
    Bytes damaged = banded;
    // This flips a bit in the first byte of band 3, which holds rows 15 to 19.
    damaged[size_t(bandsOf(banded)[3].offset)] ^= 0x10;
    EXPECT_EQ(decodeRows(damaged, 0, 15).status, PPMC_OK);
    // Row 15 is in band 3, so this request reaches the damaged band.
    EXPECT_EQ(decodeRows(damaged, 14, 2).status, PPMC_DAMAGED_INPUT);

    // These bytes are coded with the bytes call, which gives the data kind, so the last bad case
    // below tries rows on a container that has none.
    const Bytes data = bytesOf("P5\n1 1\n255\n\x01");
    uint8_t* dataContainer = nullptr;
    size_t dataSize = 0;
    ASSERT_EQ(ppmc_cm_encode_bytes(data.data(), data.size(), &dataContainer, &dataSize), PPMC_OK);
    const Bytes dataKind = take(dataContainer, dataSize);
    struct Bad {
        const Bytes* container;
        uint32_t first, count;
    } bad[] = {{&banded, 0, 0}, {&banded, 20, 1}, {&banded, 19, 2}, {&banded, 1, UINT32_MAX},
               {&plain, 0, 21}, {&plain, 5, 0},   {&dataKind, 0, 1}};
    for (const Bad& b : bad) {
        const Decoded d = decodeRows(*b.container, b.first, b.count);
        EXPECT_EQ(d.status, PPMC_INVALID_ARGUMENT) << b.first << "+" << b.count;
        EXPECT_TRUE(d.pixels.empty());
    }
}

TEST(CmBanded, BandChoiceAndArgumentsAreChecked) {
    const Picture p = makePicture(4, 4);
    uint8_t* out = nullptr;
    size_t size = 0;
    // One band over the maximum is refused with nothing handed out, and so is a width of 0 below.
    EXPECT_EQ(ppmc_cm_encode_image_banded(p.pixels.data(), 0, 4, 4, PPMC_CM_MAX_BANDS + 1, 1, &out, &size),
              PPMC_INVALID_ARGUMENT);
    EXPECT_TRUE(out == nullptr && size == 0);
    EXPECT_EQ(ppmc_cm_encode_image_banded(p.pixels.data(), 0, 0, 4, 2, 1, &out, &size),
              PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_cm_encoder_set_bands(nullptr, 2, 1), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_cm_decoder_set_threads(nullptr, 2), PPMC_INVALID_ARGUMENT);
    // count starts at 7, so the plain container's answer of 0 is shown to be written, not left
    // over.
    uint32_t count = 7;
    const Bytes plain = encodePlain(p.pixels.data(), 4, 4);
    EXPECT_EQ(ppmc_cm_bands(plain.data(), plain.size(), &count, nullptr, 0), PPMC_OK);
    EXPECT_EQ(count, 0u);
    const Bytes junk = bytesOf("xyz");
    EXPECT_EQ(ppmc_cm_bands(junk.data(), junk.size(), &count, nullptr, 0), PPMC_NOT_A_CONTAINER);
    const Bytes banded = encodeBanded(p, 2, 1);
    // A null array with a capacity of 1 is refused, while a capacity of 0 with a null array is the
    // count query.
    EXPECT_EQ(ppmc_cm_bands(banded.data(), banded.size(), &count, nullptr, 1), PPMC_INVALID_ARGUMENT);
}

// A banded container's header and table with any fields, and payload bytes
// after it. With a sound check (the library's own writer) a table is refused
// only for what its fields say; without, its zero check fails it too.
struct Table {
    // The default is a sound 4 x 4 image in two bands of 2 rows, each with a zero-byte payload;
    // each damage case changes one field.
    uint32_t width = 4, height = 4, bands = 2;
    std::vector<uint32_t> rows{2, 2};
    std::vector<uint64_t> sizes{0, 0};
};

// Seven bits go into each byte, low bits first, with the high bit set while more follow. For
// example, 300 becomes 0xAC then 0x02, and any value below 128 is one byte.
void putVarint(Bytes& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

Bytes tableBytes(const Table& t, size_t payload, bool soundCheck) {
    Bytes out;
    if (soundCheck) {
        // Only the rows and size of each band are filled in; the table's entries come from the
        // rows vector, not from the bands field.
        std::vector<cm::Band> bands(t.rows.size());
        for (size_t b = 0; b < bands.size(); b++) bands[b] = cm::Band{0, t.rows[b], 0, t.sizes[b], 0};
        // The buffer is grown to the writer's largest possible size for the band count, then cut
        // to the length it reports writing.
        out.resize(cm::bandedTableMaxBytes(t.bands));
        out.resize(cm::writeBandedTable(out.data(), t.width, t.height, t.bands, bands.data()));
    } else {
        // The hand-written path writes the kind byte and the sizes as varints, then each band's
        // rows and size followed by eight zero bytes, then eight more zero bytes at the end of the
        // table.
        out.push_back('B');
        putVarint(out, t.width);
        putVarint(out, t.height);
        putVarint(out, t.bands);
        // The loop runs over rows, not over bands, so the band count written can differ from the
        // number of entries.
        for (size_t b = 0; b < t.rows.size(); b++) {
            putVarint(out, t.rows[b]);
            putVarint(out, t.sizes[b]);
            out.resize(out.size() + 8, 0);
        }
        out.resize(out.size() + 8, 0);
    }
    // The payload is filler bytes of 0x55 placed after the table, which the band sizes must
    // account for.
    out.resize(out.size() + payload, 0x55);
    return out;
}

// Damaged tables are refused before any band is decoded, with no pixels;
// a band whose pixels do not match is reported; a cut file is never whole.
TEST(CmBanded, DamagedContainersAreRefused) {
    const Picture p = makePicture(12, 9, 9);
    const Bytes good = encodeBanded(p, 3, 1);
    const std::vector<ppmc_cm_band> bands = bandsOf(good);
    // The table is every byte before the first band.
    const size_t tableEnd = size_t(bands[0].offset);

    struct Case {
        const char* name;
        Bytes container;
        ppmc_status expected;
    };
    std::vector<Case> cases;
    cases.push_back({"trailing byte", joined(good, Bytes{0}), PPMC_DAMAGED_INPUT});
    // The cuts fall in the kind byte and sizes, one byte short of the table, at the end of the
    // table with no bands, and one byte short of the whole file.
    for (const size_t keep : {size_t(1), size_t(3), tableEnd - 1, tableEnd, good.size() - 1})
        cases.push_back({"cut", Bytes(good.begin(), good.begin() + long(keep)), PPMC_TRUNCATED_INPUT});
    for (size_t at = 0; at < tableEnd; at++) {
        Bytes flipped = good;
        flipped[at] ^= 0x01;
        // The kind byte turns into "C", which names no container.
        cases.push_back({"table byte flipped", flipped, at == 0 ? PPMC_NOT_A_CONTAINER : PPMC_DAMAGED_INPUT});
    }
    for (const ppmc_cm_band& band : bands) {
        Bytes flipped = good;
        // The middle byte of each band gets its high bit flipped.
        flipped[size_t(band.offset + band.size / 2)] ^= 0x80;
        cases.push_back({"band byte flipped", flipped, PPMC_DAMAGED_INPUT});
    }
    // Hand-made tables, each wrong in one way.
    const auto table = [](auto change) {
        Table t;
        change(t);
        return t;
    };
    // Zero rows plus 4 rows adds up to the height, so this band is refused only for being empty.
    const Table zeroRows = table([](Table& t) { t.rows = {0, 4}; });
    const Table shortRows = table([](Table& t) { t.rows = {2, 1}; });
    const Table longRows = table([](Table& t) { t.rows = {3, 3}; });
    // Sizes of 0 and 1000 are far beyond the 10 payload bytes given below.
    const Table pastTheEnd = table([](Table& t) { t.sizes = {0, 1000}; });
    // Sizes of 1 and 1 cover only 2 of the 5 payload bytes, leaving 3 bytes after the bands.
    const Table shortOfTheEnd = table([](Table& t) { t.sizes = {1, 1}; });
    // UINT64_MAX + 2 wraps to 1, which equals the single payload byte, so a sum taken without an
    // overflow check would pass.
    const Table wrappingSizes = table([](Table& t) { t.sizes = {UINT64_MAX, 2}; });
    const Table tooManyBands = table([](Table& t) { t.bands = 5; });
    const Table noBands = table([](Table& t) { t.bands = 0; });
    // Both table entries are present but the count claims far more, so the table runs past the end
    // of the bytes.
    const Table hugeCount = table([](Table& t) {
        t.bands = PPMC_CM_MAX_BANDS;
        t.height = 100000;
    });
    const Table overMaximum = table([](Table& t) {
        t.bands = PPMC_CM_MAX_BANDS + 1;
        t.height = 100000;
    });
    const Table countPastTheTable = table([](Table& t) { t.bands = 3; });
    const Table zeroWidth = table([](Table& t) { t.width = 0; });
    cases.push_back({"band of no rows", tableBytes(zeroRows, 0, true), PPMC_DAMAGED_INPUT});
    cases.push_back({"rows short of the height", tableBytes(shortRows, 0, true), PPMC_DAMAGED_INPUT});
    cases.push_back({"rows past the height", tableBytes(longRows, 0, true), PPMC_DAMAGED_INPUT});
    cases.push_back({"band sizes past the end", tableBytes(pastTheEnd, 10, true), PPMC_TRUNCATED_INPUT});
    cases.push_back({"bytes after the bands", tableBytes(shortOfTheEnd, 5, true), PPMC_DAMAGED_INPUT});
    cases.push_back({"band sizes that wrap", tableBytes(wrappingSizes, 1, true), PPMC_DAMAGED_INPUT});
    // This table is sound apart from its zero check.
    cases.push_back({"unmatched table check", tableBytes(Table{}, 0, false), PPMC_DAMAGED_INPUT});
    // The tables from here on also carry a zero check, so the expected status shows which fault is
    // reported first: truncation of the count is reported ahead of the check.
    cases.push_back({"more bands than rows", tableBytes(tooManyBands, 0, false), PPMC_DAMAGED_INPUT});
    cases.push_back({"no bands", tableBytes(noBands, 0, false), PPMC_DAMAGED_INPUT});
    cases.push_back({"a count the file cannot hold", tableBytes(hugeCount, 0, false), PPMC_TRUNCATED_INPUT});
    cases.push_back({"a count over the maximum", tableBytes(overMaximum, 0, false), PPMC_DAMAGED_INPUT});
    cases.push_back(
        {"a count past the table", tableBytes(countPastTheTable, 0, false), PPMC_TRUNCATED_INPUT});
    cases.push_back({"zero width", tableBytes(zeroWidth, 0, false), PPMC_DAMAGED_INPUT});

    // Each case must fail the same way with the threaded decoder and with the file decoder, and
    // hand out no pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeThreaded(c.container, 2);
        EXPECT_EQ(d.status, c.expected);
        EXPECT_TRUE(d.pixels.empty());
        uint8_t* out = nullptr;
        size_t size = 0;
        EXPECT_EQ(ppmc_cm_decode_file(c.container.data(), c.container.size(), 0, 0, &out, &size), c.expected);
        EXPECT_TRUE(out == nullptr && size == 0);
        // The table alone: refused the same way, unless only a band is damaged.
        uint32_t count = 0;
        const ppmc_status table = ppmc_cm_bands(c.container.data(), c.container.size(), &count, nullptr, 0);
        // The table query reads no band bytes, so a damaged band may pass it; when it does refuse,
        // the reason must be the same.
        if (table != PPMC_OK) {
            EXPECT_EQ(table, c.expected);
        }
    }
}

// A flipped bit anywhere in a small banded file: every flip of the table is
// refused before decoding, every flip of a band's bytes either reported or
// (in the coder's last, partly unused byte) decoded to the right pixels;
// none hands out wrong pixels.
TEST(CmBanded, BitFlipStudy) {
    const Picture p = makePicture(6, 6, 11);
    // 6 rows in 2 bands of 3, and every bit of every byte gets flipped in turn.
    const Bytes good = encodeBanded(p, 2, 1);
    const std::vector<ppmc_cm_band> bands = bandsOf(good);
    const size_t tableEnd = size_t(bands[0].offset);
    size_t tableFlips = 0, tableRefused = 0, bandFlips = 0, bandReported = 0, bandHarmless = 0, wrong = 0;
    for (size_t at = 0; at < good.size(); at++) {
        for (int bit = 0; bit < 8; bit++) {
            Bytes flipped = good;
            flipped[at] ^= uint8_t(1 << bit);
            const Decoded d = decodeThreaded(flipped, 1);
            const bool inTable = at < tableEnd;
            (inTable ? tableFlips : bandFlips)++;
            // An OK decode is counted wrong if its pixels differ. A table flip that decodes OK
            // breaks the refused count, and a band flip that decodes OK is harmless only if its
            // pixels are right.
            if (d.status == PPMC_OK) {
                if (d.pixels != p.pixels) wrong++;
                if (!inTable) bandHarmless++;
            } else if (inTable) {
                tableRefused++;
            } else {
                bandReported++;
            }
        }
    }
    // The tallies are printed so the spread of outcomes is visible, not only the pass or fail.
    printf(
        "bit flips of a %zu-byte banded file: table %zu, refused %zu; bands %zu, reported %zu, "
        "decoded right %zu; wrong pixels %zu\n",
        good.size(), tableFlips, tableRefused, bandFlips, bandReported, bandHarmless, wrong);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(tableRefused, tableFlips);
    // Every band flip must land in exactly one of the two allowed outcomes.
    EXPECT_EQ(bandReported + bandHarmless, bandFlips);
}

// Codes bands [first, first + count) of n apart, from pixels or from the
// PPM file, in uneven steps; the steps count the selected bands' rows only.
Bytes encodePart(const Picture& p, uint32_t n, uint32_t first, uint32_t count, bool fromFile) {
    ppmc_cm_encoder* encoder = nullptr;
    const Bytes file = ppmFile(p.width, p.height, p.pixels);
    EXPECT_EQ(fromFile ? ppmc_cm_encoder_start_file(file.data(), file.size(), &encoder)
                       : ppmc_cm_encoder_start(p.pixels.data(), 0, p.width, p.height, &encoder),
              PPMC_OK);
    EXPECT_EQ(ppmc_cm_encoder_set_bands(encoder, n, 1), PPMC_OK);
    uint32_t bands = 0;
    // After set_bands, the encoder reports the exact count asked for.
    EXPECT_EQ(ppmc_cm_encoder_bands(encoder, &bands), PPMC_OK);
    EXPECT_EQ(bands, n);
    EXPECT_EQ(ppmc_cm_encoder_select_bands(encoder, first, count), PPMC_OK);
    uint32_t rows = 0;
    // Selected bands get height / n rows, plus one for the first height % n bands, the same split
    // that bandRows makes. For 23 rows in 5 bands, bands 1 to 4 hold 5 + 5 + 4 + 4 = 18 rows, a
    // total of 54.
    for (uint32_t b = first; b < first + count; b++) rows += p.height / n + (b < p.height % n ? 1 : 0);
    uint64_t done = 0;
    uint64_t total = 0;
    // total starts at 0, so step == 1 forces the first call; step % 4 includes steps of 0 rows.
    for (uint32_t step = 1; done < total || step == 1; step++) {
        EXPECT_EQ(ppmc_cm_encoder_code_rows(encoder, step % 4, &done, &total), PPMC_OK);
        EXPECT_EQ(total, uint64_t(3) * rows);
    }
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_encoder_finish(encoder, &out, &size), PPMC_OK);
    ppmc_cm_encoder_free(encoder);
    return take(out, size);
}

// The parts go in as parallel arrays of pointers and sizes, in order. When a refusal is expected,
// nothing may be handed out.
Bytes join(const std::vector<Bytes>& parts, ppmc_status expected = PPMC_OK) {
    std::vector<const uint8_t*> at;
    std::vector<size_t> sizes;
    for (const Bytes& part : parts) {
        at.push_back(part.data());
        sizes.push_back(part.size());
    }
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_join_bands(at.data(), sizes.data(), uint32_t(parts.size()), &out, &size), expected);
    if (expected != PPMC_OK) {
        EXPECT_TRUE(out == nullptr && size == 0);
    }
    return take(out, size);
}

// Bands coded apart (as a browser's workers code them) and joined in order
// are the container coded whole, however they are grouped; each part is a
// banded container of its rows alone.
TEST(CmBanded, BandsCodedApartJoinIntoTheWhole) {
    const Picture p = makePicture(11, 23, 3);
    struct Case {
        uint32_t bands;
        std::vector<std::pair<uint32_t, uint32_t>> groups;  // first band, count
    } cases[] = {
        {5, {{0, 5}}},
        {5, {{0, 1}, {1, 4}}},
        {5, {{0, 2}, {2, 1}, {3, 2}}},
        {5, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {3, {{0, 2}, {2, 1}}},
        {23, {{0, 12}, {12, 11}}},  // a row a band
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bands << " bands in " << c.groups.size() << " parts");
        std::vector<Bytes> parts;
        uint32_t firstRow = 0;
        for (const auto& [first, count] : c.groups) {
            // Parts alternate between the pixel start and the file start, so joining also checks
            // that the two forms agree.
            parts.push_back(encodePart(p, c.bands, first, count, parts.size() % 2 == 1));
            const Decoded d = decodeThreaded(parts.back(), 1);
            ASSERT_EQ(d.status, PPMC_OK);
            const size_t rowBytes = size_t(p.width) * 3;
            // Each part decodes alone to exactly its own rows; firstRow follows where the next
            // part starts.
            EXPECT_EQ(d.pixels, Bytes(p.pixels.begin() + long(firstRow * rowBytes),
                                      p.pixels.begin() + long((firstRow + d.height) * rowBytes)));
            firstRow += d.height;
        }
        // Whatever the grouping, the joined parts must equal the container coded whole on one
        // thread.
        EXPECT_EQ(join(parts), encodeBanded(p, c.bands, 1));
    }
}

TEST(CmBanded, CodingApartIsChecked) {
    const Picture p = makePicture(5, 6, 4);
    ppmc_cm_encoder* plain = nullptr;
    ASSERT_EQ(ppmc_cm_encoder_start(p.pixels.data(), 0, 5, 6, &plain), PPMC_OK);
    const Bytes junkFile = bytesOf("not an image");
    ppmc_cm_encoder* data = nullptr;
    ASSERT_EQ(ppmc_cm_encoder_start_file(junkFile.data(), junkFile.size(), &data), PPMC_OK);
    // set_bands is accepted on data input, but the count reported below is still 0.
    EXPECT_EQ(ppmc_cm_encoder_set_bands(data, 2, 1), PPMC_OK);  // data has no bands
    for (ppmc_cm_encoder* encoder : {plain, data}) {
        uint32_t bands = 9;
        EXPECT_EQ(ppmc_cm_encoder_bands(encoder, &bands), PPMC_OK);
        EXPECT_EQ(bands, 0u);
        EXPECT_EQ(ppmc_cm_encoder_select_bands(encoder, 0, 1), PPMC_INVALID_ARGUMENT);
    }
    ppmc_cm_encoder_free(plain);
    ppmc_cm_encoder_free(data);
    uint32_t bands = 9;
    // A null encoder is refused and the count is still written as 0.
    EXPECT_EQ(ppmc_cm_encoder_bands(nullptr, &bands), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(bands, 0u);

    ppmc_cm_encoder* encoder = nullptr;
    ASSERT_EQ(ppmc_cm_encoder_start(p.pixels.data(), 0, 5, 6, &encoder), PPMC_OK);
    ASSERT_EQ(ppmc_cm_encoder_set_bands(encoder, 3, 1), PPMC_OK);
    // With 3 bands these are an empty selection, a band past the end, a run past the end, and 1 +
    // UINT32_MAX, which wraps.
    const std::pair<uint32_t, uint32_t> badSelections[] = {{0, 0}, {3, 1}, {2, 2}, {1, UINT32_MAX}};
    for (const auto& [first, count] : badSelections)
        EXPECT_EQ(ppmc_cm_encoder_select_bands(encoder, first, count), PPMC_INVALID_ARGUMENT)
            << first << "+" << count;
    ASSERT_EQ(ppmc_cm_encoder_select_bands(encoder, 1, 2), PPMC_OK);
    // One step with null progress pointers is accepted, and it ends the chance to change the
    // selection.
    ASSERT_EQ(ppmc_cm_encoder_code_rows(encoder, 1, nullptr, nullptr), PPMC_OK);
    EXPECT_EQ(ppmc_cm_encoder_select_bands(encoder, 0, 1), PPMC_INVALID_ARGUMENT);  // after a step
    ppmc_cm_encoder_free(encoder);

    // Joining: only sound banded parts of one width, within the limits.
    const Bytes part = encodePart(p, 3, 0, 1, false);
    // A 4-wide part, so the widths of the two parts differ.
    const Bytes other = encodePart(makePicture(4, 6, 4), 3, 1, 2, false);
    Bytes damaged = part;
    damaged[3] ^= 1;
    // This table holds the maximum number of bands, one row each, so joining it with any other
    // part goes over the maximum.
    Table full;
    full.width = 5;
    full.height = full.bands = PPMC_CM_MAX_BANDS;
    full.rows.assign(full.bands, 1);
    full.sizes.assign(full.bands, 0);
    struct Bad {
        const char* name;
        std::vector<Bytes> parts;
        ppmc_status expected;
    } cases[] = {
        {"no parts", {}, PPMC_INVALID_ARGUMENT},
        {"a plain container", {part, encodePlain(p.pixels.data(), 5, 6)}, PPMC_INVALID_ARGUMENT},
        {"no container", {part, bytesOf("xyz")}, PPMC_NOT_A_CONTAINER},
        {"a part without bytes", {part, Bytes()}, PPMC_INVALID_ARGUMENT},
        {"widths that differ", {part, other}, PPMC_INVALID_ARGUMENT},
        {"a damaged table", {part, damaged}, PPMC_DAMAGED_INPUT},
        {"a cut part", {Bytes(part.begin(), part.end() - 1), part}, PPMC_TRUNCATED_INPUT},
        {"too many bands", {part, tableBytes(full, 0, true)}, PPMC_INVALID_ARGUMENT},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        join(c.parts, c.expected);
    }
    // The refused join must also hand back no bytes.
    EXPECT_EQ(join({part, tableBytes(full, 0, true)}, PPMC_INVALID_ARGUMENT), Bytes());
    const uint8_t* at = part.data();
    const size_t size = part.size();
    uint8_t* out = nullptr;
    size_t outSize = 0;
    // A null output pointer and a null parts array are each refused.
    EXPECT_EQ(ppmc_cm_join_bands(&at, &size, 1, nullptr, &outSize), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_cm_join_bands(nullptr, &size, 1, &out, &outSize), PPMC_INVALID_ARGUMENT);
}

// A stepwise decoder of some rows gives what ppmc_cm_decode_rows gives, and
// its steps count the rows of the bands it decodes.
TEST(CmBanded, RowsDecodeInSteps) {
    const Picture p = makePicture(13, 20, 6);
    const Bytes banded = encodeBanded(p, 4, 0);  // rows 0-4, 5-9, 10-14, 15-19
    const Bytes plain = encodePlain(p.pixels.data(), p.width, p.height);
    struct Case {
        const Bytes* container;
        uint32_t first, count;
        uint64_t decodedRows;
    } cases[] = {{&banded, 5, 5, 5}, {&banded, 4, 2, 10}, {&banded, 0, 20, 20}, {&plain, 7, 3, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        ppmc_cm_decoder* decoder = nullptr;
        ppmc_info info;
        ASSERT_EQ(ppmc_cm_decoder_start_rows(c.container->data(), c.container->size(), c.first, c.count, 0, 0,
                                             &decoder, &info),
                  PPMC_OK);
        EXPECT_EQ(info.height, p.height);  // the whole image's header
        uint64_t done = 0;
        uint64_t total = 0;
        // A single step of 7 rows is enough for total to report the rows of the bands that will be
        // decoded.
        ASSERT_EQ(ppmc_cm_decoder_code_rows(decoder, 7, &done, &total), PPMC_OK);
        EXPECT_EQ(total, 3 * c.decodedRows);
        ppmc_content content;
        ASSERT_EQ(ppmc_cm_decoder_finish(decoder, &content), PPMC_OK);
        ppmc_cm_decoder_free(decoder);
        EXPECT_EQ(content.height, c.count);
        // The stepwise result must match the one-call row decode byte for byte.
        EXPECT_EQ(take(content.data, content.size), decodeRows(*c.container, c.first, c.count).pixels);
    }
    ppmc_cm_decoder* decoder = nullptr;
    // Rows 19 and 20 run past the image, so this start is refused, leaves the decoder null and
    // needs no info.
    EXPECT_EQ(ppmc_cm_decoder_start_rows(banded.data(), banded.size(), 19, 2, 0, 0, &decoder, nullptr),
              PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(decoder, nullptr);
    // Rows 6 and 7 need band 1 of 65 pixels, over the limit of 64, so the start itself is refused.
    EXPECT_EQ(ppmc_cm_decoder_start_rows(banded.data(), banded.size(), 6, 2, 64, 0, &decoder, nullptr),
              PPMC_OVER_LIMIT);
}

}  // namespace
