// The CM calls of the public API: every call's main path, each status, the
// limits, stepwise runs stopped anywhere or taken in any steps, the same
// bytes as cmenc and cmdec, and coders in several threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ppmcodecs/ppmcodecs.h"
#include "run_program.h"
#include "test_ppm.h"

namespace {

// Golden containers and PPM files; several cases read example9x9 from here.
const std::string GOLDEN = std::string(TEST_DATA_DIR) + "/cm-golden/";
const std::string SHARED_CORPUS = std::string(SHARED_DIR) + "/corpus/";

// A test image with some structure (gradients and noise), RGB rows of
// stride bytes; padding bytes hold junk that must not be read as pixels.
struct Image {
    uint32_t width;
    uint32_t height;
    // Bytes from the start of one row to the next; at least width x 3, and anything beyond that is
    // padding.
    size_t stride;
    Bytes bytes;

    // Copies the first width x 3 bytes of each row, dropping padding: for 13 x 6 with stride 44,
    // 39 of every 44 bytes, 234 in all.
    Bytes packed() const {
        Bytes out;
        for (uint32_t y = 0; y < height; y++)
            out.insert(out.end(), bytes.begin() + long(y * stride),
                       bytes.begin() + long(y * stride + width * 3));
        return out;
    }
};

// Fills every byte with 0xA5 first so padding holds recognisable junk, then sets each sample; the
// same seed gives the same image on every run.
Image makeImage(uint32_t width, uint32_t height, size_t stride = 0, uint32_t seed = 1) {
    Image image{width, height, stride == 0 ? size_t(width) * 3 : stride, {}};
    image.bytes.assign(image.stride * height, 0xA5);
    uint32_t noise = seed * 2654435761u;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            for (uint32_t c = 0; c < 3; c++) {
                noise = noise * 1664525u + 1013904223u;
                // noise >> 29 keeps the top three bits, adding 0..7 to the gradient; the cast
                // wraps the sum to 8 bits.
                image.bytes[y * image.stride + x * 3 + c] = uint8_t(x * (3 + c) + y * 5 + (noise >> 29));
            }
        }
    }
    return image;
}

// Takes over memory the library handed out.
Bytes take(uint8_t* data, size_t size) {
    // Copies size bytes before freeing, so the vector owns its data; a size of 0 gives an empty
    // vector.
    Bytes bytes(data, data + size);
    ppmc_free(data);
    return bytes;
}

// A failing status is reported through EXPECT, and whatever was handed out is still returned.
Bytes encodeImage(const Image& image) {
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_encode_image(image.bytes.data(), image.stride, image.width, image.height, &out, &size),
              PPMC_OK);
    return take(out, size);
}

Bytes encodeFile(const Bytes& file, ppmc_status expected = PPMC_OK) {
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_encode_file(file.data(), file.size(), &out, &size), expected);
    // A refused file must hand out no buffer and a size of 0.
    if (expected != PPMC_OK) {
        EXPECT_TRUE(out == nullptr && size == 0);
    }
    return take(out, size);
}

// The stepwise form of ppmc_cm_encode_file, a few rows at a time.
Bytes encodeFileInSteps(const Bytes& file, ppmc_status expected = PPMC_OK) {
    ppmc_cm_encoder* encoder = nullptr;
    const ppmc_status started = ppmc_cm_encoder_start_file(file.data(), file.size(), &encoder);
    EXPECT_EQ(started, expected);
    // A refused start must leave the encoder NULL; nothing more is called on it.
    if (started != PPMC_OK) {
        EXPECT_EQ(encoder, nullptr);
        return {};
    }
    uint64_t done = 0;
    // total starts at 1 only so that the loop makes its first call, which reports the real count;
    // steps of two rows then go on until done reaches it.
    uint64_t total = 1;
    while (done < total) EXPECT_EQ(ppmc_cm_encoder_code_rows(encoder, 2, &done, &total), PPMC_OK);
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_encoder_finish(encoder, &out, &size), PPMC_OK);
    ppmc_cm_encoder_free(encoder);
    return take(out, size);
}

// The in-place start on a copy of the file: the same container, and the
// bytes as they were once the encoder is finished, freed unfinished after a
// step, or refused them.
Bytes encodeFileInPlace(const Bytes& file, ppmc_status expected = PPMC_OK) {
    // The first encoder codes one row and is freed unfinished; the copy must be unchanged either
    // way.
    Bytes bytes = file;
    ppmc_cm_encoder* encoder = nullptr;
    EXPECT_EQ(ppmc_cm_encoder_start_file_in_place(bytes.data(), bytes.size(), &encoder), expected);
    // On a refused start encoder stays NULL, and the copy must still be untouched.
    if (encoder != nullptr) {
        EXPECT_EQ(ppmc_cm_encoder_code_rows(encoder, 1, nullptr, nullptr), PPMC_OK);
        ppmc_cm_encoder_free(encoder);
    }
    EXPECT_EQ(bytes, file);
    if (expected != PPMC_OK) return {};
    // The second encoder gets no code_rows step before finish, so finish must code every row
    // itself.
    EXPECT_EQ(ppmc_cm_encoder_start_file_in_place(bytes.data(), bytes.size(), &encoder), PPMC_OK);
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_encoder_finish(encoder, &out, &size), PPMC_OK);
    // Checked after finish and again after free, since either one could leave the bytes changed.
    EXPECT_EQ(bytes, file);
    ppmc_cm_encoder_free(encoder);
    EXPECT_EQ(bytes, file);
    return take(out, size);
}

// The status, the content struct as returned, and its bytes copied out so the library's buffer can
// be freed at once.
struct Decoded {
    ppmc_status status;
    ppmc_content content;
    Bytes data;
};

// maxPixels and maxBytes of 0 mean no limit, as the Limits cases show.
Decoded decode(const Bytes& container, uint64_t maxPixels = 0, uint64_t maxBytes = 0) {
    // d{} starts content.data NULL and size 0, so the copy below reads nothing if decode writes no
    // content.
    Decoded d{};
    d.status = ppmc_cm_decode(container.data(), container.size(), maxPixels, maxBytes, &d.content);
    d.data = Bytes(d.content.data, d.content.data + d.content.size);
    ppmc_free(d.content.data);
    return d;
}

Bytes decodeFile(const Bytes& container, ppmc_status expected = PPMC_OK) {
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ppmc_cm_decode_file(container.data(), container.size(), 0, 0, &out, &size), expected);
    return take(out, size);
}

// A decoder from either start, finished in the file form after a step of
// one row (or in the content form, when pixels is true).
Bytes finishInSteps(const Bytes& container, bool fileStart, bool pixels, ppmc_status expected) {
    // An empty container still gets a non-NULL pointer, since NULL with any size is a bad
    // argument.
    const uint8_t none = 0;
    const uint8_t* bytes = container.empty() ? &none : container.data();
    ppmc_cm_decoder* decoder = nullptr;
    const ppmc_status started =
        fileStart ? ppmc_cm_decoder_start_file(bytes, container.size(), 0, 0, &decoder, nullptr)
                  : ppmc_cm_decoder_start(bytes, container.size(), 0, 0, &decoder, nullptr);
    // Only a failed start is compared with expected here; with no decoder there is nothing to
    // finish.
    if (started != PPMC_OK) {
        EXPECT_EQ(started, expected);
        return {};
    }
    // One row is decoded before finish, so finish must carry on from a started decoder; for a data
    // container the step does nothing.
    EXPECT_EQ(ppmc_cm_decoder_code_rows(decoder, 1, nullptr, nullptr), PPMC_OK);
    uint8_t* out = nullptr;
    size_t size = 0;
    if (pixels) {
        ppmc_content content;
        EXPECT_EQ(ppmc_cm_decoder_finish(decoder, &content), expected);
        out = content.data;
        size = content.size;
    } else {
        EXPECT_EQ(ppmc_cm_decoder_finish_file(decoder, &out, &size), expected);
    }
    ppmc_cm_decoder_free(decoder);
    return take(out, size);
}

// Every size, 0 included, must give a writable block, which memset fills; SIZE_MAX must come back
// NULL.
TEST(CmApi, CallerMemory) {
    for (const size_t size : {size_t(0), size_t(1), size_t(100000), size_t(5) << 20}) {
        uint8_t* block = static_cast<uint8_t*>(ppmc_alloc(size));
        ASSERT_NE(block, nullptr) << size;
        memset(block, 0xA5, size);
        ppmc_free(block);
    }
    EXPECT_EQ(ppmc_alloc(SIZE_MAX), nullptr);
}

TEST(CmApi, BadArgumentsAreRefused) {
    const Image image = makeImage(4, 3);
    const uint8_t* pixels = image.bytes.data();
    const Bytes container = encodeImage(image);
    const uint8_t* c = container.data();
    const size_t n = container.size();
    // Any non-NULL address serves; a call that clears out is seen to replace it with NULL.
    uint8_t* const SENTINEL = reinterpret_cast<uint8_t*>(&pixels);
    uint8_t* out = SENTINEL;
    // Likewise 7 shows whether a call resets size to 0.
    size_t size = 7;
    ppmc_content content;
    ppmc_info info;
    uint64_t done;
    ppmc_cm_encoder* encoder = nullptr;
    ppmc_cm_decoder* decoder = nullptr;
    // Live coders are made before the cases so calls on them can be tested, and so they can be
    // finished afterwards to show that failed calls left them intact.
    ASSERT_EQ(ppmc_cm_encoder_start(pixels, 0, 4, 3, &encoder), PPMC_OK);
    ASSERT_EQ(ppmc_cm_decoder_start(c, n, 0, 0, &decoder, nullptr), PPMC_OK);

    struct Case {
        const char* name;
        std::function<ppmc_status()> call;
        bool clearsOut;  // out and size must come back NULL and 0
    };
    // Stride 11 is below 4 pixels x 3 = 12 bytes per row, and so is the encoder's stride 2; each
    // case names the one argument it breaks.
    const Case cases[] = {
        {"encode_image: no pixels", [&] { return ppmc_cm_encode_image(nullptr, 0, 4, 3, &out, &size); },
         true},
        {"encode_image: width 0", [&] { return ppmc_cm_encode_image(pixels, 0, 0, 3, &out, &size); }, true},
        {"encode_image: height 0", [&] { return ppmc_cm_encode_image(pixels, 0, 4, 0, &out, &size); }, true},
        {"encode_image: stride too small",
         [&] { return ppmc_cm_encode_image(pixels, 11, 4, 3, &out, &size); }, true},
        {"encode_image: no out", [&] { return ppmc_cm_encode_image(pixels, 0, 4, 3, nullptr, &size); },
         false},
        {"encode_image: no out_size", [&] { return ppmc_cm_encode_image(pixels, 0, 4, 3, &out, nullptr); },
         false},
        {"encode_bytes: no data", [&] { return ppmc_cm_encode_bytes(nullptr, 5, &out, &size); }, true},
        {"encode_bytes: no out", [&] { return ppmc_cm_encode_bytes(pixels, 5, nullptr, &size); }, false},
        {"encode_file: no file", [&] { return ppmc_cm_encode_file(nullptr, 5, &out, &size); }, true},
        {"encode_file: no out_size", [&] { return ppmc_cm_encode_file(pixels, 5, &out, nullptr); }, false},
        {"info: no container", [&] { return ppmc_cm_info(nullptr, n, &info); }, false},
        {"info: no info", [&] { return ppmc_cm_info(c, n, nullptr); }, false},
        {"decode: no container", [&] { return ppmc_cm_decode(nullptr, n, 0, 0, &content); }, false},
        {"decode: no content", [&] { return ppmc_cm_decode(c, n, 0, 0, nullptr); }, false},
        {"decode_file: no container", [&] { return ppmc_cm_decode_file(nullptr, n, 0, 0, &out, &size); },
         true},
        {"decode_file: no out", [&] { return ppmc_cm_decode_file(c, n, 0, 0, nullptr, &size); }, false},
        {"encoder_start: no pixels", [&] { return ppmc_cm_encoder_start(nullptr, 0, 4, 3, &encoder); },
         false},
        {"encoder_start: width 0", [&] { return ppmc_cm_encoder_start(pixels, 0, 0, 3, &encoder); }, false},
        {"encoder_start: stride too small", [&] { return ppmc_cm_encoder_start(pixels, 2, 4, 3, &encoder); },
         false},
        {"encoder_start: no encoder", [&] { return ppmc_cm_encoder_start(pixels, 0, 4, 3, nullptr); }, false},
        {"encoder_start_file_in_place: no file",
         [&] { return ppmc_cm_encoder_start_file_in_place(nullptr, 5, &encoder); }, false},
        {"encoder_start_file_in_place: no encoder",
         [&] { return ppmc_cm_encoder_start_file_in_place(nullptr, 0, nullptr); }, false},
        {"encoder_code_rows: no encoder",
         [&] { return ppmc_cm_encoder_code_rows(nullptr, 1, &done, nullptr); }, false},
        {"encoder_finish: no encoder", [&] { return ppmc_cm_encoder_finish(nullptr, &out, &size); }, true},
        {"decoder_start: no container",
         [&] { return ppmc_cm_decoder_start(nullptr, n, 0, 0, &decoder, nullptr); }, false},
        {"decoder_start: no decoder", [&] { return ppmc_cm_decoder_start(c, n, 0, 0, nullptr, &info); },
         false},
        {"decoder_code_rows: no decoder",
         [&] { return ppmc_cm_decoder_code_rows(nullptr, 1, nullptr, nullptr); }, false},
        {"decoder_finish: no decoder", [&] { return ppmc_cm_decoder_finish(nullptr, &content); }, false},
        {"decoder_finish: no content", [&] { return ppmc_cm_decoder_finish(decoder, nullptr); }, false},
    };
    // The coders under test are replaced by NULL where a start fails.
    ppmc_cm_encoder* const liveEncoder = encoder;
    ppmc_cm_decoder* const liveDecoder = decoder;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        out = SENTINEL;
        size = 7;
        EXPECT_EQ(t.call(), PPMC_INVALID_ARGUMENT);
        if (t.clearsOut) {
            EXPECT_TRUE(out == nullptr && size == 0);
        }
        // Restored because a failed decoder_start writes NULL through &decoder; encoder is not
        // restored, so the check after the loop sees the NULL its failed starts wrote.
        decoder = liveDecoder;
    }
    EXPECT_EQ(encoder, nullptr);  // a failed start sets the coder to NULL
    // A coder passed through the failed calls above still works.
    EXPECT_EQ(ppmc_cm_encoder_finish(liveEncoder, &out, &size), PPMC_OK);
    // The encoder started before the bad calls must still give the one-shot container.
    EXPECT_EQ(take(out, size), container);
    EXPECT_EQ(ppmc_cm_decoder_finish(liveDecoder, &content), PPMC_OK);
    EXPECT_EQ(Bytes(content.data, content.data + content.size), image.packed());
    ppmc_free(content.data);
    ppmc_cm_encoder_free(liveEncoder);
    ppmc_cm_decoder_free(liveDecoder);
    // Freeing NULL coders must be accepted.
    ppmc_cm_encoder_free(nullptr);
    ppmc_cm_decoder_free(nullptr);
}

// Images of several shapes and strides: the container decodes to the pixels,
// its header tells the size, cmdec's file form is the PPM, and the whole-file
// call codes the PPM of the same pixels to the same bytes.
TEST(CmApi, ImagesRoundTrip) {
    // The shapes cover a single pixel, one column, one row, 5 padding bytes per row (13 x 3 + 5),
    // and 49 (64 - 5 x 3).
    const Image images[] = {makeImage(1, 1), makeImage(1, 7), makeImage(9, 1), makeImage(13, 6, 13 * 3 + 5),
                            makeImage(5, 4, 64)};
    for (const Image& image : images) {
        SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height) + " stride " +
                     std::to_string(image.stride));
        const Bytes container = encodeImage(image);
        ASSERT_FALSE(container.empty());
        // 0x45 is the image kind byte; data containers start with 0x65.
        EXPECT_EQ(container[0], 0x45);
        ppmc_info info;
        ASSERT_EQ(ppmc_cm_info(container.data(), container.size(), &info), PPMC_OK);
        EXPECT_EQ(info.kind, PPMC_KIND_IMAGE);
        EXPECT_EQ(info.width, image.width);
        EXPECT_EQ(info.height, image.height);
        // info.size stays 0 for an image; width and height give its size.
        EXPECT_EQ(info.size, 0u);
        const Decoded d = decode(container);
        EXPECT_EQ(d.status, PPMC_OK);
        EXPECT_EQ(d.content.kind, PPMC_KIND_IMAGE);
        EXPECT_EQ(d.content.width, image.width);
        EXPECT_EQ(d.content.height, image.height);
        EXPECT_EQ(d.data, image.packed());
        // The file form is the PPM of the packed pixels, and encoding that PPM as a whole file
        // gives the same container back.
        EXPECT_EQ(decodeFile(container), ppmFile(image.width, image.height, image.packed()));
        EXPECT_EQ(encodeFile(ppmFile(image.width, image.height, image.packed())), container);
    }
}

TEST(CmApi, BytesRoundTrip) {
    Bytes binary(70000);
    // Byte i is (i x i) >> 7 cut to 8 bits: for i = 100, 10000 >> 7 = 78.
    for (size_t i = 0; i < binary.size(); i++) binary[i] = uint8_t((i * i) >> 7);
    // The last input is a PPM header without its final line feed, which must stay data.
    const Bytes inputs[] = {{}, bytesOf("text, text, and more text"), binary, bytesOf("P6\n1 1\n255")};
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(input.size());
        uint8_t* out = nullptr;
        size_t size = 0;
        // An empty input goes in as NULL with size 0 and must be accepted, unlike NULL with a
        // nonzero size.
        ASSERT_EQ(ppmc_cm_encode_bytes(input.empty() ? nullptr : input.data(), input.size(), &out, &size),
                  PPMC_OK);
        const Bytes container = take(out, size);
        ASSERT_FALSE(container.empty());
        EXPECT_EQ(container[0], 0x65);
        ppmc_info info;
        ASSERT_EQ(ppmc_cm_info(container.data(), container.size(), &info), PPMC_OK);
        EXPECT_EQ(info.kind, PPMC_KIND_BYTES);
        EXPECT_EQ(info.size, 0u);  // unknown before decoding
        const Decoded d = decode(container);
        EXPECT_EQ(d.status, PPMC_OK);
        EXPECT_EQ(d.content.kind, PPMC_KIND_BYTES);
        EXPECT_EQ(d.data, input);
        EXPECT_EQ(decodeFile(container), input);
        // Not a PPM image, so the whole-file call gives the same container.
        EXPECT_EQ(encodeFile(input), container);
    }
}

// cmenc's whole-file rules through the library: which inputs are images,
// which are data, which are refused.
TEST(CmApi, WholeFileRules) {
    const Image image = makeImage(3, 2);
    const Bytes pixels = image.packed();
    const Bytes container = encodeImage(image);
    enum class Kind { Image, Data, Refused };
    struct Case {
        const char* name;
        Bytes file;
        Kind kind;
        ppmc_status status;
    };
    // Separators, leading zeros and bytes after the pixels keep a file an image; 4294967295 x
    // 4294967295 x 3 bytes exceeds 2^64, so that case is refused as too large.
    const Case cases[] = {
        {"plain header", ppmFile("P6\n3 2\n255\n", pixels), Kind::Image, PPMC_OK},
        {"letters as separators, leading zeros", ppmFile("P6\n03x2y255\n", pixels), Kind::Image, PPMC_OK},
        {"bytes after the pixels", joined(ppmFile("P6\n3 2\n255\n", pixels), bytesOf("tail")), Kind::Image,
         PPMC_OK},
        {"no line feed after 255", ppmFile("P6\n3 2\n255", pixels), Kind::Data, PPMC_OK},
        {"comment", ppmFile("P6\n#\n3 2\n255\n", pixels), Kind::Data, PPMC_OK},
        {"width 0", ppmFile("P6\n0 2\n255\n", pixels), Kind::Data, PPMC_OK},
        {"one pixel byte short", ppmFile("P6\n3 2\n255\n", Bytes(pixels.begin(), pixels.end() - 1)),
         Kind::Refused, PPMC_TRUNCATED_INPUT},
        {"width 2^32 + 1", bytesOf("P6\n4294967297 1\n255\nabc"), Kind::Refused, PPMC_IMAGE_TOO_LARGE},
        {"buffer size beyond 64 bits", bytesOf("P6\n4294967295 4294967295\n255\n"), Kind::Refused,
         PPMC_IMAGE_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-shot, stepwise and in-place forms must agree, refusals included, where each
        // gives an empty result.
        const Bytes coded = encodeFile(c.file, c.status);
        EXPECT_EQ(encodeFileInSteps(c.file, c.status), coded);
        EXPECT_EQ(encodeFileInPlace(c.file, c.status), coded);
        if (c.kind == Kind::Image) {
            // Each image case has the same pixels, so its container equals the one from the plain
            // pixels.
            EXPECT_EQ(coded, container);
        }
        if (c.kind == Kind::Data) {
            ASSERT_FALSE(coded.empty());
            EXPECT_EQ(coded[0], 0x65);
            EXPECT_EQ(decode(coded).data, c.file);  // the header bytes are data too
        }
    }
    // Digits 0x3A..0x3F count ten to fifteen: "?" is 15 and ":" 10.
    const Image large = makeImage(15, 10);
    // 15 x 10 makes 450 pixel bytes after the header.
    EXPECT_EQ(encodeFile(ppmFile("P6\n?\n:\n255\n", large.packed())), encodeImage(large));
    EXPECT_EQ(encodeFileInPlace(ppmFile("P6\n?\n:\n255\n", large.packed())), encodeImage(large));
}

TEST(CmApi, DamagedContainers) {
    const Bytes example = readFile(GOLDEN + "example9x9.cm");
    const Bytes exampleImage = readFile(GOLDEN + "example9x9.ppm");
    ASSERT_GT(example.size(), 10u);
    struct Case {
        const char* name;
        Bytes container;
        ppmc_status status;  // of info, decode, decode_file and decoder_start alike
        ppmc_kind kind;      // of the content, when there is any
        Bytes content;       // decode's content (the pixels, or the bytes before damage)
    };
    // Kind 0 marks cases with no content at all: data must stay NULL and size 0.
    const Case cases[] = {
        {"empty container", {}, PPMC_NOT_A_CONTAINER, ppmc_kind(0), {}},
        {"kind byte 0x00", {0x00, 0x80, 0x80}, PPMC_NOT_A_CONTAINER, ppmc_kind(0), {}},
        {"kind byte G", bytesOf("G\x01\x01"), PPMC_NOT_A_CONTAINER, ppmc_kind(0), {}},
        {"no width", {0x45}, PPMC_TRUNCATED_INPUT, ppmc_kind(0), {}},
        {"width cut short", {0x45, 0x80}, PPMC_TRUNCATED_INPUT, ppmc_kind(0), {}},
        {"height cut short", {0x45, 0x02, 0xFF}, PPMC_TRUNCATED_INPUT, ppmc_kind(0), {}},
        {"six-byte width",
         {0x45, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x01},
         PPMC_DAMAGED_INPUT,
         ppmc_kind(0),
         {}},
        {"LZW code above the next code",
         {0x65, 0x20, 0xCB, 0x00},
         PPMC_DAMAGED_INPUT,
         PPMC_KIND_BYTES,
         bytesOf("A")},
        {"LZW first code 511", {0x65, 0xFF, 0x80}, PPMC_DAMAGED_INPUT, PPMC_KIND_BYTES, {}},
        // As the format has it: missing coded bytes read as 0xFF, cut LZW
        // codes are dropped, and an image without samples has only a header.
        {"image stream cut after the sizes", Bytes(example.begin(), example.begin() + 3), PPMC_OK,
         PPMC_KIND_IMAGE, Bytes(243)},
        {"LZW stream cut inside a code", {0x65, 0x20}, PPMC_OK, PPMC_KIND_BYTES, {}},
        // Sizes no encoder writes: refused, not decoded as an empty image.
        {"width 0", {0x45, 0x00, 0x05}, PPMC_DAMAGED_INPUT, ppmc_kind(0), {}},
        {"height 0", {0x45, 0x05, 0x00}, PPMC_DAMAGED_INPUT, ppmc_kind(0), {}},
        {"width 0 with samples", {0x45, 0x00, 0x05, 0x12}, PPMC_DAMAGED_INPUT, ppmc_kind(0), {}},
        {"width 0, height cut short", {0x45, 0x00, 0x80}, PPMC_DAMAGED_INPUT, ppmc_kind(0), {}},
        {"width 2^32", {0x45, 0x80, 0x80, 0x80, 0x80, 0x10, 0x01}, PPMC_DAMAGED_INPUT, ppmc_kind(0), {}},
        {"height 2^32 + 1",
         {0x45, 0x01, 0x81, 0x80, 0x80, 0x80, 0x10, 0x12},
         PPMC_DAMAGED_INPUT,
         ppmc_kind(0),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pointer to no bytes, never NULL: NULL is a bad argument.
        const uint8_t none = 0;
        const uint8_t* bytes = c.container.empty() ? &none : c.container.data();
        ppmc_info info;
        const ppmc_status header = ppmc_cm_info(bytes, c.container.size(), &info);
        // info reads only the header, so an LZW error inside a data stream is unseen there and
        // info gives OK; every other case gives decode's status.
        EXPECT_EQ(header, c.status == PPMC_DAMAGED_INPUT && c.kind == PPMC_KIND_BYTES ? PPMC_OK : c.status);
        ppmc_content content;
        EXPECT_EQ(ppmc_cm_decode(bytes, c.container.size(), 0, 0, &content), c.status);
        EXPECT_EQ(content.kind, c.kind);
        const Bytes got(content.data, content.data + content.size);
        ppmc_free(content.data);
        // The cut image's pixel values follow from how missing bytes decode, so only its size is
        // checked, by the image check below.
        if (c.name != std::string("image stream cut after the sizes")) {
            EXPECT_EQ(got, c.content);
        }
        if (c.kind == PPMC_KIND_IMAGE) {
            // For the 9 x 9 example that is 243 bytes.
            EXPECT_EQ(got.size(), size_t(3) * content.width * content.height);
        }
        if (c.kind == 0) {
            EXPECT_TRUE(content.data == nullptr && content.size == 0);
        }

        uint8_t* file = nullptr;
        size_t fileSize = 0;
        // decode_file refuses alike; for data its bytes are the content itself, while an image's
        // file form carries a PPM header and is compared elsewhere.
        EXPECT_EQ(ppmc_cm_decode_file(bytes, c.container.size(), 0, 0, &file, &fileSize), c.status);
        const Bytes fileBytes = take(file, fileSize);
        if (c.kind == PPMC_KIND_BYTES) {
            EXPECT_EQ(fileBytes, c.content);
        }
        if (c.kind == 0) {
            EXPECT_TRUE(fileBytes.empty());
        }

        ppmc_cm_decoder* decoder = nullptr;
        const ppmc_status started = ppmc_cm_decoder_start(bytes, c.container.size(), 0, 0, &decoder, &info);
        // The stepwise start reads only the header, so it agrees with info, not with decode.
        EXPECT_EQ(started, header);
        // A decoder is handed out exactly when the start succeeds.
        EXPECT_EQ(decoder == nullptr, started != PPMC_OK);
        ppmc_cm_decoder_free(decoder);

        // The stepwise decoder from either start gives both forms, each as
        // its one-shot call does.
        for (const bool fileStart : {false, true}) {
            SCOPED_TRACE(fileStart ? "started for the file" : "started for the content");
            EXPECT_EQ(finishInSteps(c.container, fileStart, false, c.status), fileBytes);
            EXPECT_EQ(finishInSteps(c.container, fileStart, true, c.status), got);
        }
    }
    for (const bool fileStart : {false, true}) {
        // An undamaged container must give the golden PPM and decode's pixels from either start.
        EXPECT_EQ(finishInSteps(example, fileStart, false, PPMC_OK), exampleImage);
        EXPECT_EQ(finishInSteps(example, fileStart, true, PPMC_OK), decode(example).data);
    }
    // The cut image decodes to its full size; a whole container to the image.
    EXPECT_EQ(decodeFile(example), exampleImage);
}

// Limits are checked from the header, before anything is allocated.
TEST(CmApi, Limits) {
    // LEB128 fields: 0xFF, 0xFF, 0x03 is 127 + 127 x 128 + 3 x 16384 = 65535; only two coded bytes
    // follow.
    const Bytes huge = {0x45, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0x03, 0x12, 0x34};  // 65535 x 65535
    ASSERT_EQ(huge.size(), 9u);
    const Image image = makeImage(6, 5);
    const Bytes container = encodeImage(image);
    const Bytes text = bytesOf("a text of forty bytes, give or take some");
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(ppmc_cm_encode_bytes(text.data(), text.size(), &out, &size), PPMC_OK);
    const Bytes data = take(out, size);
    // Four 0xFF bytes and 0x0F give 28 + 4 bits all set, 2^32 - 1, for each side.
    const Bytes enormous = {0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};

    struct Case {
        const char* name;
        // A reference to the containers above, which outlive the cases.
        const Bytes& container;
        uint64_t maxPixels;
        uint64_t maxBytes;
        ppmc_status status;
    };
    // The 6 x 5 container has 30 pixels and 90 pixel bytes, so limits of 30 and 90 pass while 29
    // and 89 fail; for data, max_bytes bounds the restored length and max_pixels nothing.
    const Case cases[] = {
        {"65535 x 65535 over 4096 pixels", huge, 4096, 0, PPMC_OVER_LIMIT},
        {"65535 x 65535 over 1 MiB", huge, 0, 1 << 20, PPMC_OVER_LIMIT},
        {"exactly max_pixels", container, 30, 0, PPMC_OK},
        {"one pixel over", container, 29, 0, PPMC_OVER_LIMIT},
        {"max_bytes bounds an image's pixels", container, 0, 90, PPMC_OK},
        {"one pixel byte over", container, 0, 89, PPMC_OVER_LIMIT},
        {"2^32-1 x 2^32-1 without limits", enormous, 0, 0, PPMC_IMAGE_TOO_LARGE},
        {"2^32-1 x 2^32-1 under a byte limit", enormous, 0, UINT64_MAX, PPMC_OVER_LIMIT},
        {"exactly max_bytes", data, 0, text.size(), PPMC_OK},
        {"one byte over", data, 0, text.size() - 1, PPMC_OVER_LIMIT},
        {"max_pixels does not bound bytes", data, 1, 0, PPMC_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.container, c.maxPixels, c.maxBytes);
        EXPECT_EQ(d.status, c.status);
        // A refused decode hands out no content.
        if (c.status != PPMC_OK) {
            EXPECT_TRUE(d.content.data == nullptr && d.content.size == 0);
        }
        uint8_t* file = nullptr;
        // The file form is held to the same limits; size is only reused as storage.
        EXPECT_EQ(ppmc_cm_decode_file(c.container.data(), c.container.size(), c.maxPixels, c.maxBytes, &file,
                                      &size),
                  c.status);
        ppmc_free(file);
    }
    // The stepwise decoder refuses at its start and still tells the size.
    ppmc_cm_decoder* decoder = nullptr;
    ppmc_info info;
    // info is filled even when the start is refused, so the caller learns the size that was
    // refused.
    EXPECT_EQ(ppmc_cm_decoder_start(huge.data(), huge.size(), 4096, 0, &decoder, &info), PPMC_OVER_LIMIT);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(info.kind, PPMC_KIND_IMAGE);
    EXPECT_EQ(info.width, 65535u);
    EXPECT_EQ(info.height, 65535u);
    EXPECT_EQ(ppmc_cm_decoder_start(huge.data(), huge.size(), 0, 1 << 20, &decoder, &info), PPMC_OVER_LIMIT);
    EXPECT_EQ(decoder, nullptr);
}

// The refusal needs no memory: it comes even when 64 MiB more cannot be had
// (the image would take 12 GB, the model alone 100 MB).
void decodeHugeUnderCap(const Bytes& huge) {
    // Runs in the death-test child, so the cap stays in that process; exit code 2 marks a cap that
    // could not be set, apart from a failed check (1).
    if (!capAddressSpace(uint64_t(64) << 20)) std::_Exit(2);
    ppmc_content content;
    // With either limit the refusal is OVER_LIMIT; with none, the allocation fails under the cap
    // and must come back as OUT_OF_MEMORY.
    const bool refused = ppmc_cm_decode(huge.data(), huge.size(), 4096, 0, &content) == PPMC_OVER_LIMIT &&
                         ppmc_cm_decode(huge.data(), huge.size(), 0, 4096, &content) == PPMC_OVER_LIMIT &&
                         ppmc_cm_decode(huge.data(), huge.size(), 0, 0, &content) == PPMC_OUT_OF_MEMORY;
    // std::_Exit ends the child at once with that code, without running exit handlers or
    // destructors.
    std::_Exit(refused ? 0 : 1);
}

TEST(CmApiDeathTest, OverLimitAllocatesNothingLarge) {
    if (!RUN_LIMITS) GTEST_SKIP() << "needs an address-space limit (POSIX resource limits)";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory up front; no address-space cap";
#endif
    const Bytes huge = {0x45, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0x03, 0x12, 0x34};
    // Only exit code 0 passes; the child's codes 1 and 2 keep the two causes of failure apart.
    EXPECT_EXIT(decodeHugeUnderCap(huge), testing::ExitedWithCode(0), "");
}

// The encoder lays its model at the first coding step, not at its start: under
// a cap that leaves room for the pixels but not the model, the start succeeds
// and every step after it reports the lack of memory.
void encodeUnderCap(const Image& image) {
    ppmc_cm_encoder* encoder = nullptr;
    // The cap comes after the test image exists, so only the library's own allocations face it;
    // exit code 3 marks a start refused under it.
    if (!capAddressSpace(uint64_t(32) << 20)) std::_Exit(2);
    if (ppmc_cm_encoder_start(image.bytes.data(), 0, image.width, image.height, &encoder) != PPMC_OK)
        std::_Exit(3);
    uint64_t total = 0;
    // A step of 0 rows only reports progress: total counts three per image row, so 2 rows give 6.
    const bool counted = ppmc_cm_encoder_code_rows(encoder, 0, nullptr, &total) == PPMC_OK && total == 6;
    uint8_t* out = nullptr;
    size_t size = 0;
    // The first real step needs the model and must fail; finish must then fail too and hand out
    // nothing.
    const bool refused = ppmc_cm_encoder_code_rows(encoder, 1, nullptr, nullptr) == PPMC_OUT_OF_MEMORY &&
                         ppmc_cm_encoder_finish(encoder, &out, &size) == PPMC_OUT_OF_MEMORY && out == nullptr;
    ppmc_cm_encoder_free(encoder);
    std::_Exit(counted && refused ? 0 : 1);
}

TEST(CmApiDeathTest, EncoderLaysItsModelAtTheFirstStep) {
    if (!RUN_LIMITS) GTEST_SKIP() << "needs an address-space limit (POSIX resource limits)";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory up front; no address-space cap";
#endif
    EXPECT_EXIT(encodeUnderCap(makeImage(300, 2)), testing::ExitedWithCode(0), "");
}

// A coder may be freed at any point: right after its start, after the first,
// a middle or the last row, or after finishing (leaks show under valgrind).
TEST(CmApi, StepwiseRunsStopAnywhere) {
    const Image image = makeImage(7, 5);
    const Bytes container = encodeImage(image);
    // Three steps per image row: 5 rows give 15.
    constexpr uint64_t TOTAL = 15;
    // Stops after no step, the first, a middle one and the last.
    for (const uint32_t stopAfter : {0u, 1u, 7u, 15u}) {
        SCOPED_TRACE(stopAfter);
        ppmc_cm_encoder* encoder = nullptr;
        ASSERT_EQ(ppmc_cm_encoder_start(image.bytes.data(), 0, 7, 5, &encoder), PPMC_OK);
        // done starts at 99 to show that code_rows overwrites it, also when 0 rows are asked for.
        uint64_t done = 99;
        uint64_t total = 0;
        EXPECT_EQ(ppmc_cm_encoder_code_rows(encoder, stopAfter, &done, &total), PPMC_OK);
        EXPECT_EQ(done, stopAfter);
        EXPECT_EQ(total, TOTAL);
        ppmc_cm_encoder_free(encoder);

        ppmc_cm_decoder* decoder = nullptr;
        ASSERT_EQ(ppmc_cm_decoder_start(container.data(), container.size(), 0, 0, &decoder, nullptr),
                  PPMC_OK);
        done = 99;
        EXPECT_EQ(ppmc_cm_decoder_code_rows(decoder, stopAfter, &done, &total), PPMC_OK);
        EXPECT_EQ(done, stopAfter);
        EXPECT_EQ(total, TOTAL);
        ppmc_cm_decoder_free(decoder);
    }
    // Finished coders hold only their progress, and refuse more work.
    ppmc_cm_encoder* encoder = nullptr;
    ASSERT_EQ(ppmc_cm_encoder_start(image.bytes.data(), 0, 7, 5, &encoder), PPMC_OK);
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(ppmc_cm_encoder_finish(encoder, &out, &size), PPMC_OK);
    EXPECT_EQ(take(out, size), container);
    uint64_t done = 0;
    // A finished coder refuses more work yet still reports done as the full total.
    EXPECT_EQ(ppmc_cm_encoder_code_rows(encoder, 1, &done, nullptr), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(done, TOTAL);
    EXPECT_EQ(ppmc_cm_encoder_finish(encoder, &out, &size), PPMC_INVALID_ARGUMENT);
    // The refused finish clears out and size rather than leaving the pointer already freed by
    // take.
    EXPECT_TRUE(out == nullptr && size == 0);
    ppmc_cm_encoder_free(encoder);

    ppmc_cm_decoder* decoder = nullptr;
    ASSERT_EQ(ppmc_cm_decoder_start(container.data(), container.size(), 0, 0, &decoder, nullptr), PPMC_OK);
    ppmc_content content;
    ASSERT_EQ(ppmc_cm_decoder_finish(decoder, &content), PPMC_OK);
    ppmc_free(content.data);
    EXPECT_EQ(ppmc_cm_decoder_code_rows(decoder, 1, &done, nullptr), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_cm_decoder_finish(decoder, &content), PPMC_INVALID_ARGUMENT);
    ppmc_cm_decoder_free(decoder);
}

// Steps of one row, of uneven sizes and of all rows at once give the bytes
// and pixels of the one-shot calls; the decoder works on its own copy of the
// container.
TEST(CmApi, AnyStepsGiveTheSameBytes) {
    // Stride 40 leaves 7 padding bytes after each row of 11 x 3 = 33.
    Image image = makeImage(11, 9, 40);
    const Bytes container = encodeImage(image);
    const Bytes pixels = image.packed();
    // 27 single steps, steps summing to 28, one exact step, one oversized step, steps of 0 rows,
    // and no steps at all, which leaves every row to finish.
    const std::vector<std::vector<uint32_t>> plans = {
        std::vector<uint32_t>(27, 1), {1, 2, 3, 4, 5, 6, 7}, {27}, {UINT32_MAX}, {0, 5, 0}, {}};
    for (const std::vector<uint32_t>& plan : plans) {
        SCOPED_TRACE(plan.size());
        ppmc_cm_encoder* encoder = nullptr;
        ASSERT_EQ(ppmc_cm_encoder_start(image.bytes.data(), image.stride, 11, 9, &encoder), PPMC_OK);
        Bytes scratch = image.bytes;  // the encoder copied the pixels: changes here do not matter
        std::fill(image.bytes.begin(), image.bytes.end(), 0);
        uint64_t expectedDone = 0;
        for (uint32_t rows : plan) {
            uint64_t done = 0;
            EXPECT_EQ(ppmc_cm_encoder_code_rows(encoder, rows, &done, nullptr), PPMC_OK);
            // done stops at 27 since steps past the end do nothing: the uneven plan reaches 1, 3,
            // 6, 10, 15, 21, then 27 rather than 28.
            expectedDone = std::min<uint64_t>(27, expectedDone + rows);
            EXPECT_EQ(done, expectedDone);
        }
        // Put back so the next plan starts from the same pixels.
        image.bytes = scratch;
        uint8_t* out = nullptr;
        size_t size = 0;
        ASSERT_EQ(ppmc_cm_encoder_finish(encoder, &out, &size), PPMC_OK);
        EXPECT_EQ(take(out, size), container);
        ppmc_cm_encoder_free(encoder);

        Bytes copy = container;
        ppmc_cm_decoder* decoder = nullptr;
        ppmc_info info;
        ASSERT_EQ(ppmc_cm_decoder_start(copy.data(), copy.size(), 0, 0, &decoder, &info), PPMC_OK);
        EXPECT_EQ(info.kind, PPMC_KIND_IMAGE);
        EXPECT_EQ(info.width, 11u);
        // Any step that read the caller's bytes would now see only zeros.
        std::fill(copy.begin(), copy.end(), 0);
        for (uint32_t rows : plan)
            EXPECT_EQ(ppmc_cm_decoder_code_rows(decoder, rows, nullptr, nullptr), PPMC_OK);
        ppmc_content content;
        ASSERT_EQ(ppmc_cm_decoder_finish(decoder, &content), PPMC_OK);
        EXPECT_EQ(take(content.data, content.size), pixels);
        ppmc_cm_decoder_free(decoder);
    }
    // A data container has no rows; its finish restores the bytes.
    uint8_t* out = nullptr;
    size_t size = 0;
    // The image's pixels serve here as plain data.
    ASSERT_EQ(ppmc_cm_encode_bytes(pixels.data(), pixels.size(), &out, &size), PPMC_OK);
    const Bytes data = take(out, size);
    ppmc_cm_decoder* decoder = nullptr;
    ppmc_info info;
    ASSERT_EQ(ppmc_cm_decoder_start(data.data(), data.size(), 0, 0, &decoder, &info), PPMC_OK);
    EXPECT_EQ(info.kind, PPMC_KIND_BYTES);
    uint64_t done = 9;
    uint64_t total = 9;
    // A data container reports done and total as 0, whatever the step asks for.
    EXPECT_EQ(ppmc_cm_decoder_code_rows(decoder, 5, &done, &total), PPMC_OK);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(total, 0u);
    ppmc_content content;
    ASSERT_EQ(ppmc_cm_decoder_finish(decoder, &content), PPMC_OK);
    EXPECT_EQ(content.kind, PPMC_KIND_BYTES);
    EXPECT_EQ(take(content.data, content.size), pixels);
    ppmc_cm_decoder_free(decoder);
}

// The library writes what cmenc writes and restores what cmdec restores,
// byte for byte, for the bundled golden images, a text file (data kind) and
// two small images of the shared corpus when it is there.
TEST(CmApi, SameBytesAsThePrograms) {
    // example9x9.trace is the text file, which cmenc stores as data.
    std::vector<std::string> paths = {GOLDEN + "example9x9.ppm", GOLDEN + "w64_phu1or_alfann24_srgb8.ppm",
                                      GOLDEN + "px_DJI-FC6310-16bit_srgb8_v4_krita.ppm",
                                      GOLDEN + "example9x9.trace"};
    const std::string corpus[] = {"w64_Nikon-D3-14bit_srgb8.ppm", "px_Nikon-D300-12bit_srgb8_dt.ppm"};
    bool corpusThere = true;
    for (const std::string& name : corpus) {
        // Corpus images are added only where present; one missing marks the test skipped after the
        // rest have been checked.
        if (fileExists(SHARED_CORPUS + name))
            paths.push_back(SHARED_CORPUS + name);
        else
            corpusThere = false;
    }
    const std::string dir = scratchDir("cm_api");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Bytes file = readFile(path);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(runProgram(CMENC, {path, dir + "cm"}).status, 0);
        const Bytes container = readFile(dir + "cm");
        EXPECT_EQ(encodeFile(file), container);
        // Drops the last four characters, .ppm for the images, and adds .cm; it is compared only
        // when such a file exists.
        const std::string golden = path.substr(0, path.size() - 4) + ".cm";
        if (fileExists(golden)) {
            EXPECT_EQ(container, readFile(golden));
        }
        ASSERT_EQ(runProgram(CMDEC, {dir + "cm", dir + "out"}).status, 0);
        const Bytes restored = decodeFile(container);
        EXPECT_EQ(restored, readFile(dir + "out"));
        // The program and the library must both restore the input file exactly.
        EXPECT_EQ(restored, file);
    }
    if (!corpusThere) GTEST_SKIP() << "the shared corpus is absent: golden files only";
}

// Coders in four threads at once give what the same calls give one by one.
TEST(CmApi, ThreadsGiveTheSameBytes) {
    constexpr int THREADS = 4;
    std::vector<Image> images;
    // Sizes 12 x 10 through 15 x 7 with seeds 3 to 6, so each thread codes a different image.
    for (int i = 0; i < THREADS; i++) images.push_back(makeImage(12 + i, 10 - i, 0, uint32_t(i + 3)));
    std::vector<Bytes> alone;
    // The reference results are made one by one, before any thread starts.
    for (const Image& image : images) alone.push_back(encodeImage(image));

    std::vector<Bytes> together(THREADS);
    std::vector<Bytes> restored(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; i++) {
        // Each thread writes only its own slots, so no lock is needed; an error leaves a slot
        // empty, which fails the comparison below.
        threads.emplace_back([&, i] {
            const Image& image = images[size_t(i)];
            uint8_t* out = nullptr;
            size_t size = 0;
            if (ppmc_cm_encode_image(image.bytes.data(), 0, image.width, image.height, &out, &size) !=
                PPMC_OK)
                return;
            together[size_t(i)] = Bytes(out, out + size);
            ppmc_content content;
            if (ppmc_cm_decode(out, size, 0, 0, &content) == PPMC_OK)
                restored[size_t(i)] = Bytes(content.data, content.data + content.size);
            ppmc_free(content.data);
            ppmc_free(out);
        });
    }
    // Every thread is joined before any result is read.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < THREADS; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(together[size_t(i)], alone[size_t(i)]);
        EXPECT_EQ(restored[size_t(i)], images[size_t(i)].packed());
    }
}

}  // namespace
