// The fsecodec calls of the public API: round trips, byte identity with the
// program and the golden containers, every status, limits and threads.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <algorithm>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "fse.h"
#include "lib_test_support.h"
#include "ppmcodecs/ppmcodecs.h"
#include "run_program.h"
#include "status.h"
#include "test_ppm.h"

namespace {

const std::string GOLDEN = std::string(TEST_DATA_DIR) + "/fsecodec-golden/";
const std::string W64 = GOLDEN + "w64_Nikon-D3-14bit_srgb8";

// ---- Main paths ------------------------------------------------------------

// Grey columns alternating between 0 and 128: residuals of 128 make the
// luma plane wide.
Bytes stripedPixels(uint32_t width, uint32_t height) {
    Bytes pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(((i / 3) % width % 2) * 128);
    return pixels;
}

// Both kinds of plane, so that the container is written both in the room in
// front of the planes and, when wide planes need more, in a block of its own.
TEST(FseApi, ImagesRoundTripInBothModes) {
    int wideContainers = 0, narrowContainers = 0;
    const struct {
        uint32_t width, height;
        Bytes pixels;
    } cases[] = {
        {1, 1, noisePixels(1, 1, 1)},          {1, 77, noisePixels(1, 77, 2)},
        {93, 1, noisePixels(93, 1, 3)},        {37, 29, texturedPixels(37, 29, 4)},
        {131, 77, texturedPixels(131, 77, 5)}, {401, 300, noisePixels(401, 300, 6)},
        {40, 3, stripedPixels(40, 3)},         {700, 300, stripedPixels(700, 300)},
    };
    for (const auto& c : cases) {
        for (int astro : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " astro " +
                         std::to_string(astro));
            const Encoded container = encodeImage(c.pixels.data(), 0, c.width, c.height, astro);
            ASSERT_EQ(container.status, PPMC_OK);
            EXPECT_EQ(container.bytes[4] & 1, astro);
            (container.bytes[4] & 0x0E ? wideContainers : narrowContainers)++;
            // The file form of the same pixels gives the same container.
            EXPECT_EQ(encodeFile(ppmFile(c.width, c.height, c.pixels), astro).bytes, container.bytes);

            ppmc_info info;
            ASSERT_EQ(ppmc_fse_info(container.bytes.data(), container.bytes.size(), &info), PPMC_OK);
            EXPECT_EQ(info.kind, PPMC_KIND_IMAGE);
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);

            const Content content = decode(container.bytes);
            ASSERT_EQ(content.status, PPMC_OK);
            EXPECT_EQ(content.kind, PPMC_KIND_IMAGE);
            EXPECT_EQ(content.width, c.width);
            EXPECT_EQ(content.height, c.height);
            EXPECT_EQ(content.bytes, c.pixels);
            EXPECT_EQ(decodeFile(container.bytes).bytes, ppmFile(c.width, c.height, c.pixels));
        }
    }
    EXPECT_GT(wideContainers, 0);
    EXPECT_GT(narrowContainers, 0);
}

// Rows given with padding between them code as the same image packed
// tightly; the padding is never read into the container.
TEST(FseApi, StrideSkipsPaddingBetweenRows) {
    const uint32_t width = 45, height = 23;
    const Bytes tight = texturedPixels(width, height, 9);
    const Encoded expected = encodeImage(tight.data(), 0, width, height, 0);
    ASSERT_EQ(expected.status, PPMC_OK);
    EXPECT_EQ(encodeImage(tight.data(), width * 3, width, height, 0).bytes, expected.bytes);
    for (size_t padding : {1, 7, 64}) {
        const size_t stride = width * 3 + padding;
        Bytes padded(stride * height, 0);
        for (uint32_t y = 0; y < height; y++) {
            memcpy(&padded[y * stride], &tight[y * width * 3], width * 3);
            memset(&padded[y * stride + width * 3], int(0xA5 + y), padding);
        }
        const Encoded strided = encodeImage(padded.data(), stride, width, height, 0);
        ASSERT_EQ(strided.status, PPMC_OK);
        EXPECT_EQ(strided.bytes, expected.bytes) << "padding " << padding;
    }
}

// Whatever is not an image the container can hold is stored behind five
// zero bytes and restored unchanged, in either mode.
TEST(FseApi, PassThroughRoundTrips) {
    for (const PassThroughFile& c : passThroughFiles()) {
        SCOPED_TRACE(c.what);
        for (int astro : {0, 1}) {
            const Encoded container = encodeFile(c.file, astro);
            ASSERT_EQ(container.status, PPMC_OK);
            EXPECT_EQ(container.bytes, passThroughContainer(c.file));
            ppmc_info info;
            ASSERT_EQ(ppmc_fse_info(container.bytes.data(), container.bytes.size(), &info), PPMC_OK);
            EXPECT_EQ(info.kind, PPMC_KIND_BYTES);
            EXPECT_EQ(info.size, c.file.size());
            const Content content = decode(container.bytes);
            ASSERT_EQ(content.status, PPMC_OK);
            EXPECT_EQ(content.kind, PPMC_KIND_BYTES);
            EXPECT_EQ(content.bytes, c.file);
            EXPECT_EQ(decodeFile(container.bytes).bytes, c.file);
        }
    }
}

// ---- Byte identity with the program and the golden containers --------------

// The program's container for the file, in the mode its folder's name
// chooses, and the program's decoding of it.
struct ProgramRun {
    Bytes container;
    Bytes restored;
};

ProgramRun runProgramOn(const Bytes& file, bool astro) {
    const std::string dir = scratchDir(astro ? "astro" : "plain");
    writeFile(dir + "in", file);
    EXPECT_EQ(runProgram(FSECODEC, {"c", dir + "in", dir + "in.fsc"}).status, 0);
    EXPECT_EQ(runProgram(FSECODEC, {"d", dir + "in.fsc", dir + "out"}).status, 0);
    return {readFile(dir + "in.fsc"), readFile(dir + "out")};
}

void expectSameAsProgram(const std::string& path) {
    const Bytes file = readFile(path);
    ASSERT_FALSE(file.empty()) << path;
    for (int astro : {0, 1}) {
        SCOPED_TRACE(path + " astro " + std::to_string(astro));
        const ProgramRun program = runProgramOn(file, astro);
        const Encoded container = encodeFile(file, astro);
        ASSERT_EQ(container.status, PPMC_OK);
        EXPECT_EQ(container.bytes, program.container);
        EXPECT_EQ(decodeFile(container.bytes).bytes, program.restored);
    }
}

TEST(FseApi, SameBytesAsTheProgramOnTheSampleAndCorpus) {
    if (testing::TempDir().find("astro") != std::string::npos) GTEST_SKIP() << "temporary folder names astro";
    expectSameAsProgram(std::string(TEST_DATA_DIR) + "/sample/chelsea.ppm");
    expectSameAsProgram(W64 + ".ppm");
    const std::string corpus = std::string(SHARED_DIR) + "/corpus/";
    if (!fileExists(corpus)) GTEST_SKIP() << "shared corpus not found at " << corpus;
    for (const char* name :
         {"astronaut", "camera", "chelsea", "coffee", "color", "ellipses", "logo", "moon", "motorcycle_right",
          "text", "px_DJI-FC6310-16bit_srgb8_v4_krita", "w64_phu1or_alfann24_srgb8"})
        expectSameAsProgram(corpus + name + ".ppm");
}

// Every manifest entry whose container and source are present: the source
// codes to the container, and the container decodes to the source.
int checkGolden(const std::string& goldenDir, const std::string& sourceDir) {
    std::ifstream manifest(goldenDir + "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // column names
    int checked = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, mode;
        fields >> name >> mode;
        const bool astro = mode == "astro";
        const Bytes container = readFile(goldenDir + name + (astro ? ".astro.fsc" : ".fsc"));
        const Bytes source = readFile(sourceDir + name + ".ppm");
        if (container.empty() || source.empty()) continue;
        SCOPED_TRACE(name + " " + mode);
        EXPECT_EQ(encodeFile(source, astro).bytes, container);
        EXPECT_EQ(decodeFile(container).bytes, source);
        checked++;
    }
    return checked;
}

TEST(FseApi, GoldenContainers) {
    EXPECT_EQ(checkGolden(GOLDEN, GOLDEN), 4);
    const std::string shared = std::string(SHARED_DIR) + "/fsecodec-golden/";
    if (!fileExists(shared + "MANIFEST.tsv")) GTEST_SKIP() << "shared golden containers not found";
    EXPECT_GT(checkGolden(shared, std::string(SHARED_DIR) + "/corpus/"), 0);
}

// ---- Statuses ------------------------------------------------------------

TEST(FseApi, BadArgumentsAreRefused) {
    const Bytes pixels = noisePixels(4, 4, 1);
    const Bytes container = readFile(W64 + ".fsc");
    const uint8_t* p = pixels.data();
    const uint8_t* c = container.data();
    const size_t n = container.size();
    uint8_t* out;
    size_t size;
    ppmc_info info;
    ppmc_content content;
    const struct {
        const char* what;
        ppmc_status status;
    } cases[] = {
        {"image: no pixels", ppmc_fse_encode_image(nullptr, 0, 4, 4, 0, 1, &out, &size)},
        {"image: width 0", ppmc_fse_encode_image(p, 0, 0, 4, 0, 1, &out, &size)},
        {"image: height 0", ppmc_fse_encode_image(p, 0, 4, 0, 0, 1, &out, &size)},
        {"image: stride too small", ppmc_fse_encode_image(p, 11, 4, 4, 0, 1, &out, &size)},
        {"image: no out", ppmc_fse_encode_image(p, 0, 4, 4, 0, 1, nullptr, &size)},
        {"image: no out size", ppmc_fse_encode_image(p, 0, 4, 4, 0, 1, &out, nullptr)},
        {"file: no bytes", ppmc_fse_encode_file(nullptr, 5, 0, 1, &out, &size)},
        {"file: no out", ppmc_fse_encode_file(p, 5, 0, 1, nullptr, &size)},
        {"info: no container", ppmc_fse_info(nullptr, n, &info)},
        {"info: no info", ppmc_fse_info(c, n, nullptr)},
        {"decode: no container", ppmc_fse_decode(nullptr, n, 0, 0, 1, &content)},
        {"decode: no content", ppmc_fse_decode(c, n, 0, 0, 1, nullptr)},
        {"decode file: no container", ppmc_fse_decode_file(nullptr, n, 0, 0, 1, &out, &size)},
        {"decode file: no out size", ppmc_fse_decode_file(c, n, 0, 0, 1, &out, nullptr)},
    };
    for (const auto& k : cases) EXPECT_EQ(k.status, PPMC_INVALID_ARGUMENT) << k.what;

    // No bytes at all is a valid file (stored as it is) and a truncated
    // container.
    EXPECT_EQ(encodeFile(Bytes{}, 0).bytes, Bytes(5, 0));
    EXPECT_EQ(ppmc_fse_info(nullptr, 0, &info), PPMC_TRUNCATED_INPUT);
    EXPECT_EQ(decode(Bytes{}).status, PPMC_TRUNCATED_INPUT);
    EXPECT_EQ(decodeFile(Bytes{}).status, PPMC_TRUNCATED_INPUT);
}

// Sizes the container cannot describe are refused before a pixel is read
// (the pixel buffer here holds a single pixel).
TEST(FseApi, ImagesTooLargeForTheContainer) {
    const Bytes onePixel = noisePixels(1, 1, 1);
    for (auto [width, height] :
         {std::pair<uint32_t, uint32_t>{65536, 1}, {1, 65536}, {46341, 46341}, {UINT32_MAX, 1}})
        EXPECT_EQ(encodeImage(onePixel.data(), 0, width, height, 0).status, PPMC_IMAGE_TOO_LARGE)
            << width << "x" << height;
    const Bytes widest = noisePixels(65535, 1, 2);
    EXPECT_EQ(encodeImage(widest.data(), 0, 65535, 1, 1).status, PPMC_OK);
}

void expectDecodeStatus(const std::string& what, const Bytes& container, ppmc_status status) {
    EXPECT_EQ(decode(container).status, status) << what;
    EXPECT_EQ(decodeFile(container).status, status) << what;
}

TEST(FseApi, TruncationAtEveryStructuralBoundary) {
    EXPECT_STREQ(ppmc_status_text(PPMC_TRUNCATED_INPUT), "input is truncated");
    for (const std::string& name : {W64 + ".fsc", GOLDEN + "ellipses.astro.fsc"}) {
        const Bytes full = readFile(name);
        for (size_t cut : structuralCuts(full))
            expectDecodeStatus(name + " cut at " + std::to_string(cut),
                               Bytes(full.begin(), full.begin() + long(cut)), PPMC_TRUNCATED_INPUT);
    }
}

// The same containers the program refuses, with the same verdicts: which
// fault is reported when a container has several is the first one met.
// ppmc_fse_check, which reads the structure alone, gives each the same
// status.
TEST(FseApi, DamagedChunksAndHeaders) {
    EXPECT_STREQ(ppmc_status_text(PPMC_DAMAGED_INPUT), "input is damaged");
    const Bytes full = readFile(GOLDEN + "ellipses.fsc");
    const std::vector<ContainerChunk> chunks = containerChunks(full);
    ASSERT_GE(chunks.size(), 2u);
    const ContainerChunk& first = chunks.front();
    const ContainerChunk& last = chunks.back();
    Bytes zeroLength = full, pastPlane = full, kindPastEnd = full, cutAndZero = full;
    put16(&zeroLength, first.offset + 2, 0);
    put16(&pastPlane, last.offset + 2, last.length + 1u);
    put16(&kindPastEnd, last.offset, 65535);
    // Damaged first, truncated later: the damage is met first.
    put16(&cutAndZero, first.offset + 2, 0);
    cutAndZero.resize(full.size() / 2);
    const struct {
        const char* what;
        Bytes container;
        ppmc_status status;
    } cases[] = {
        {"length 0", zeroLength, PPMC_DAMAGED_INPUT},
        {"length past the plane", pastPlane, PPMC_DAMAGED_INPUT},
        {"kind past the end of the file", kindPastEnd, PPMC_TRUNCATED_INPUT},
        {"damaged, then cut short", cutAndZero, PPMC_DAMAGED_INPUT},
        {"65535 x 65535", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0}, PPMC_DAMAGED_INPUT},
        {"46340 x 46340, no planes", Bytes{0x04, 0xB5, 0x04, 0xB5, 0x0E}, PPMC_TRUNCATED_INPUT},
        {"header cut short", Bytes{1, 0, 1}, PPMC_TRUNCATED_INPUT},
        {"no bytes", Bytes{}, PPMC_TRUNCATED_INPUT},
    };
    for (const auto& c : cases) {
        expectDecodeStatus(c.what, c.container, c.status);
        EXPECT_EQ(ppmc_fse_check(c.container.data(), c.container.size()), c.status) << c.what;
    }

    ppmc_info info;
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(ppmc_fse_info(huge.data(), huge.size(), &info), PPMC_DAMAGED_INPUT);
}

// Damage inside an FSE block is reported with the FSE coder's own verdict on
// that block, under its own name.
TEST(FseApi, FseBlockDamageKeepsTheCodersVerdict) {
    const Bytes full = readFile(GOLDEN + "ellipses.fsc");
    int coderErrors = 0;
    for (const ContainerChunk& c : containerChunks(full)) {
        if (c.kind < 2) continue;
        std::vector<Bytes> damaged;
        Bytes shorter = full;
        put16(&shorter, c.offset + 2, c.length - 1u);
        damaged.push_back(shorter);
        for (size_t at : {size_t(0), size_t(1), size_t(2), size_t(c.kind / 2), size_t(c.kind - 1)}) {
            for (uint8_t flip : {0x01, 0x80, 0xFF}) {
                Bytes d = full;
                d[c.offset + 4 + at] ^= flip;
                damaged.push_back(d);
            }
        }
        for (const Bytes& d : damaged) {
            const uint16_t length = uint16_t(d[c.offset + 2] | d[c.offset + 3] << 8);
            Bytes plane(length);
            const size_t direct = FSE_decompress(plane.data(), length, &d[c.offset + 4], c.kind);
            ppmc_status expected = PPMC_OK;
            if (FSE_isError(direct)) {
                expected = lib::statusOf(fse::codeOfResult(direct));
                coderErrors++;
            } else if (direct != length) {
                expected = PPMC_DAMAGED_INPUT;
            }
            const Content content = decode(d);
            if (expected == PPMC_OK) {
                // The block still decodes; what follows may not.
                continue;
            }
            EXPECT_EQ(content.status, expected) << "chunk at " << c.offset;
            if (FSE_isError(direct)) {
                EXPECT_STREQ(ppmc_status_text(content.status), FSE_getErrorName(direct));
                EXPECT_TRUE(ppmc_status_is_damage(content.status));
            }
        }
    }
    EXPECT_GT(coderErrors, 0) << "no damage reached the coder's checks";

    // A full chunk whose length is one short: its block needs more room.
    const Bytes shorter = [&] {
        Bytes d = full;
        for (const ContainerChunk& c : containerChunks(full))
            if (c.kind >= 2 && c.length == 60000) {
                put16(&d, c.offset + 2, c.length - 1u);
                break;
            }
        return d;
    }();
    const Content content = decode(shorter);
    EXPECT_EQ(content.status, PPMC_FSE_DST_SIZE_TOO_SMALL);
    EXPECT_STREQ(ppmc_status_text(content.status), "Destination buffer is too small");
}

// ---- Limits -----------------------------------------------------------------

TEST(FseApi, LimitsComeFromTheHeader) {
    const Bytes image = readFile(W64 + ".fsc");                       // 64 x 64
    const Bytes bytes = joined(Bytes(5, 0), noisePixels(10, 10, 1));  // 300 bytes
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0};
    const struct {
        const char* what;
        const Bytes& container;
        uint64_t maxPixels, maxBytes;
        ppmc_status status;
    } cases[] = {
        {"image at its pixel limit", image, 4096, 0, PPMC_OK},
        {"image over its pixel limit", image, 4095, 0, PPMC_OVER_LIMIT},
        // An image's bytes are its pixels', without the PPM header of the file form.
        {"image at its byte limit", image, 0, 3 * 4096, PPMC_OK},
        {"image over its byte limit", image, 0, 3 * 4096 - 1, PPMC_OVER_LIMIT},
        {"bytes at their limit", bytes, 0, 300, PPMC_OK},
        {"bytes over their limit", bytes, 0, 299, PPMC_OVER_LIMIT},
        {"pixel limit leaves bytes alone", bytes, 1, 0, PPMC_OK},
        // Without a limit this header is damaged: the limit is checked first.
        {"65535 x 65535 with a limit", huge, 1000000, 0, PPMC_OVER_LIMIT},
        {"65535 x 65535 with a byte limit", huge, 0, 1000000, PPMC_OVER_LIMIT},
        {"65535 x 65535 without one", huge, 0, 0, PPMC_DAMAGED_INPUT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.container, c.maxPixels, c.maxBytes).status, c.status) << c.what;
        EXPECT_EQ(decodeFile(c.container, c.maxPixels, c.maxBytes).status, c.status) << c.what;
    }
}

// A header announcing 46340 x 46340 pixels, under a 1 GiB address-space
// limit: with a pixel or byte limit the call returns before asking for the
// planes' 12 GB, so it succeeds even where such an allocation would fail.
// Without one, a stream long enough to describe the planes (run chunks) makes
// it ask, and fail; the header alone is too short for its planes and is
// reported as truncated without asking.
void decodeHugeHeaderUnderAMemoryLimit(uint64_t maxPixels, uint64_t maxBytes, bool withChunks) {
    Bytes container = {0x04, 0xB5, 0x04, 0xB5, 0x00};
    if (withChunks) {
        const uint64_t planeBytes = uint64_t(46340) * 46340;
        for (int p = 0; p < 3; p++) {
            for (uint64_t done = 0; done < planeBytes;) {
                const uint64_t length = std::min<uint64_t>(65535, planeBytes - done);
                container.insert(container.end(), {0x01, 0x00, uint8_t(length), uint8_t(length >> 8), 0x7F});
                done += length;
            }
        }
    }
#ifndef _WIN32
    const rlimit limit = {rlim_t(1) << 30, rlim_t(1) << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    ppmc_content content;
    exit(ppmc_fse_decode(container.data(), container.size(), maxPixels, maxBytes, 1, &content));
}

TEST(FseApiDeathTest, LimitIsAppliedBeforeAnythingIsAllocated) {
    if (!RUN_LIMITS) GTEST_SKIP() << "needs an address-space limit (POSIX resource limits)";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(decodeHugeHeaderUnderAMemoryLimit(1000000, 0, true), testing::ExitedWithCode(PPMC_OVER_LIMIT),
                "");
    EXPECT_EXIT(decodeHugeHeaderUnderAMemoryLimit(0, 3000000, true), testing::ExitedWithCode(PPMC_OVER_LIMIT),
                "");
    EXPECT_EXIT(decodeHugeHeaderUnderAMemoryLimit(0, 0, true), testing::ExitedWithCode(PPMC_OUT_OF_MEMORY),
                "");
    EXPECT_EXIT(decodeHugeHeaderUnderAMemoryLimit(0, 0, false), testing::ExitedWithCode(PPMC_TRUNCATED_INPUT),
                "");
}

// ---- Threads --------------------------------------------------------------

constexpr unsigned THREAD_COUNTS[] = {2, 3, 8};

// Images large enough to be coded on several threads: smooth with noise,
// noise alone (raw chunks), a wide plane of runs, more rows than columns,
// and more chunks than the decoder reads at once.
struct LargeImage {
    const char* what;
    uint32_t width, height;
    Bytes pixels;
};

std::vector<LargeImage> largeImages() {
    std::vector<LargeImage> images;
    images.push_back({"textured", 1103, 951, texturedPixels(1103, 951, 11)});
    images.push_back({"noise", 1024, 1024, noisePixels(1024, 1024, 12)});  // exactly the smallest such size
    images.push_back({"striped", 1201, 875, stripedPixels(1201, 875)});
    images.push_back({"large", 1500, 1000, texturedPixels(1500, 1000, 14)});
    images.push_back({"tall", 301, 3500, texturedPixels(301, 3500, 13)});
    return images;
}

// The container and both decodings of a file with `threads` threads, all
// checked against one thread's.
void expectSameOnEveryThreadCount(const std::string& what, const Bytes& file, int astro) {
    SCOPED_TRACE(what + " astro " + std::to_string(astro));
    const Encoded one = encodeFile(file, astro, 1);
    ASSERT_EQ(one.status, PPMC_OK);
    const Content pixels = decode(one.bytes, 0, 0, 1);
    const Encoded restored = decodeFile(one.bytes, 0, 0, 1);
    ASSERT_EQ(restored.bytes, file);
    for (unsigned threads : THREAD_COUNTS) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_EQ(encodeFile(file, astro, threads).bytes, one.bytes);
        EXPECT_EQ(decode(one.bytes, 0, 0, threads).bytes, pixels.bytes);
        EXPECT_EQ(decodeFile(one.bytes, 0, 0, threads).bytes, restored.bytes);
    }
}

TEST(FseApi, EveryThreadCountGivesTheSameBytes) {
    for (const LargeImage& image : largeImages()) {
        const Bytes file = ppmFile(image.width, image.height, image.pixels);
        for (int astro : {0, 1}) {
            expectSameOnEveryThreadCount(image.what, file, astro);
            // The pixel call, with and without padding between rows.
            const Encoded one = encodeFile(file, astro, 1);
            const size_t stride = size_t(image.width) * 3 + 5;
            Bytes padded(stride * image.height, 0x5A);
            for (uint32_t y = 0; y < image.height; y++)
                memcpy(&padded[y * stride], &image.pixels[size_t(y) * image.width * 3], image.width * 3);
            for (unsigned threads : THREAD_COUNTS) {
                EXPECT_EQ(
                    encodeImage(image.pixels.data(), 0, image.width, image.height, astro, threads).bytes,
                    one.bytes)
                    << image.what << " " << threads;
                EXPECT_EQ(encodeImage(padded.data(), stride, image.width, image.height, astro, threads).bytes,
                          one.bytes)
                    << image.what << " padded " << threads;
            }
        }
    }
}

TEST(FseApi, EveryThreadCountGivesTheSameBytesOnTheCorpusAndGoldens) {
    expectSameOnEveryThreadCount("chelsea", readFile(std::string(TEST_DATA_DIR) + "/sample/chelsea.ppm"), 0);
    std::ifstream manifest(GOLDEN + "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, mode;
        fields >> name >> mode;
        expectSameOnEveryThreadCount(name, readFile(GOLDEN + name + ".ppm"), mode == "astro");
    }
    const std::string corpus = std::string(SHARED_DIR) + "/corpus/";
    if (!fileExists(corpus)) GTEST_SKIP() << "shared corpus not found at " << corpus;
    for (const char* name :
         {"astronaut", "camera", "chelsea", "coffee", "color", "ellipses", "logo", "moon", "motorcycle_right",
          "text", "px_DJI-FC6310-16bit_srgb8_v4_krita", "w64_phu1or_alfann24_srgb8"})
        for (int astro : {0, 1}) expectSameOnEveryThreadCount(name, readFile(corpus + name + ".ppm"), astro);
}

// Containers of the image damaged in coded blocks, in chunk headers and by
// cuts, alone and together, decoded with each thread count.
void expectSameDamageVerdicts(const LargeImage& image) {
    SCOPED_TRACE(image.what);
    const Encoded good = encodeImage(image.pixels.data(), 0, image.width, image.height, 0, 1);
    ASSERT_EQ(good.status, PPMC_OK);
    const std::vector<ContainerChunk> chunks = containerChunks(good.bytes);
    std::vector<size_t> coded;
    for (size_t i = 0; i < chunks.size(); i++)
        if (chunks[i].kind >= 2) coded.push_back(i);
    ASSERT_GE(coded.size(), 6u);
    if (std::string(image.what) == "large") {
        EXPECT_GT(chunks.size(), 128u);
    }
    auto flipped = [&](Bytes d, size_t chunk) {
        d[chunks[chunk].offset + 4] ^= 0xFF;  // the block's table description
        return d;
    };
    auto zeroLength = [&](Bytes d, size_t chunk) {
        put16(&d, chunks[chunk].offset + 2, 0);
        return d;
    };
    const size_t early = coded[1], middle = coded[coded.size() / 2], late = coded[coded.size() - 2];
    const Bytes lateDamage = flipped(good.bytes, late);
    ASSERT_NE(decode(lateDamage, 0, 0, 1).status, PPMC_OK);
    const struct {
        const char* what;
        Bytes container;
    } cases[] = {
        {"block damaged early", flipped(good.bytes, early)},
        {"block damaged late", lateDamage},
        {"blocks damaged early and late", flipped(flipped(good.bytes, late), early)},
        {"block damaged, later header damaged", zeroLength(flipped(good.bytes, middle), late)},
        {"header damaged, later block damaged", flipped(zeroLength(good.bytes, middle), late)},
        {"block damaged, then cut short",
         Bytes(lateDamage.begin(), lateDamage.begin() + long(chunks[late].offset + 5))},
        {"cut short in the middle",
         Bytes(good.bytes.begin(), good.bytes.begin() + long(chunks[middle].offset))},
        {"one byte short", Bytes(good.bytes.begin(), good.bytes.end() - 1)},
    };
    for (const auto& c : cases) {
        const Content one = decode(c.container, 0, 0, 1);
        EXPECT_NE(one.status, PPMC_OK) << c.what;
        for (unsigned threads : THREAD_COUNTS) {
            EXPECT_EQ(decode(c.container, 0, 0, threads).status, one.status) << c.what << ", " << threads;
            EXPECT_EQ(decodeFile(c.container, 0, 0, threads).status, one.status) << c.what << ", " << threads;
        }
    }
    // Two faults report the earlier one's verdict.
    EXPECT_EQ(decode(cases[2].container, 0, 0, 8).status, decode(cases[0].container, 0, 0, 1).status);
    EXPECT_EQ(decode(cases[3].container, 0, 0, 8).status,
              decode(flipped(good.bytes, middle), 0, 0, 1).status);
    EXPECT_EQ(decode(cases[4].container, 0, 0, 8).status, PPMC_DAMAGED_INPUT);
}

// A container damaged in one place or several gives every thread count the
// status it gives one thread: that of its first fault in stream order,
// wherever the threads meet faults first. The large image has more chunks
// than the decoder reads in one go.
TEST(FseApi, DamagedContainersGiveTheSameStatusOnEveryThreadCount) {
    const std::vector<LargeImage> images = largeImages();
    for (const LargeImage& image : images)
        if (std::string(image.what) != "noise" && std::string(image.what) != "striped")
            expectSameDamageVerdicts(image);  // not the raw and run chunks of these two
    // Every structural cut.
    const Encoded good = encodeImage(images[0].pixels.data(), 0, images[0].width, images[0].height, 0, 1);
    for (size_t cut : structuralCuts(good.bytes))
        EXPECT_EQ(decode(Bytes(good.bytes.begin(), good.bytes.begin() + long(cut)), 0, 0, 3).status,
                  PPMC_TRUNCATED_INPUT)
            << "cut at " << cut;
}

// The program runs on every processor it may use: restricted to one with
// taskset it writes the same files.
TEST(FseApi, ProgramOnOneProcessorWritesWhatItWritesOnAll) {
    if (testing::TempDir().find("astro") != std::string::npos) GTEST_SKIP() << "temporary folder names astro";
#ifdef _WIN32
    GTEST_SKIP() << "taskset is a Linux command";
#endif
    const std::string taskset = "/usr/bin/taskset";
    if (!fileExists(taskset)) GTEST_SKIP() << "taskset not installed";
    const std::string dir = scratchDir("taskset");
    std::vector<std::pair<std::string, Bytes>> files;
    for (const LargeImage& image : largeImages())
        files.push_back({image.what, ppmFile(image.width, image.height, image.pixels)});
    const std::string corpus = std::string(SHARED_DIR) + "/corpus/";
    if (fileExists(corpus))
        for (const char* name : {"astronaut", "motorcycle_right", "coffee"})
            files.push_back({name, readFile(corpus + name + ".ppm")});
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const std::string in = dir + name + ".ppm";
        writeFile(in, file);
        ASSERT_EQ(runProgram(FSECODEC, {"c", in, in + ".all.fsc"}).status, 0);
        ASSERT_EQ(runProgram(taskset, {"-c", "0", FSECODEC, "c", in, in + ".one.fsc"}).status, 0);
        const Bytes container = readFile(in + ".all.fsc");
        EXPECT_EQ(readFile(in + ".one.fsc"), container);
        ASSERT_EQ(runProgram(FSECODEC, {"d", in + ".all.fsc", in + ".all.ppm"}).status, 0);
        ASSERT_EQ(runProgram(taskset, {"-c", "0", FSECODEC, "d", in + ".all.fsc", in + ".one.ppm"}).status,
                  0);
        EXPECT_EQ(readFile(in + ".all.ppm"), file);
        EXPECT_EQ(readFile(in + ".one.ppm"), file);
        // Damaged: the same message either way.
        Bytes damaged = container;
        const std::vector<ContainerChunk> chunks = containerChunks(container);
        damaged[chunks[chunks.size() / 2].offset + 4] ^= 0xFF;
        damaged.resize(damaged.size() - 1);
        writeFile(in + ".bad.fsc", damaged);
        const RunResult all = runProgram(FSECODEC, {"d", in + ".bad.fsc", in + ".bad.all"});
        const RunResult one =
            runProgram(taskset, {"-c", "0", FSECODEC, "d", in + ".bad.fsc", in + ".bad.one"});
        EXPECT_EQ(all.status, one.status);
        EXPECT_EQ(all.printed(), one.printed());
    }
}

struct ThreadWork {
    Bytes pixels;
    uint32_t width, height;
    int astro;
    Bytes container;      // encode_image
    Bytes fileContainer;  // encode_file of the PPM
    Bytes restored;       // decode of the container
};

void runWork(ThreadWork* w) {
    w->container = encodeImage(w->pixels.data(), 0, w->width, w->height, w->astro).bytes;
    w->fileContainer = encodeFile(ppmFile(w->width, w->height, w->pixels), w->astro).bytes;
    w->restored = decode(w->container).bytes;
}

TEST(FseApi, CallsInSeveralThreadsGiveWhatTheyGiveOneByOne) {
    std::vector<ThreadWork> alone, together;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t width = 300 + 37 * i, height = 200 + 11 * i;
        alone.push_back({texturedPixels(width, height, i), width, height, int(i & 1), {}, {}, {}});
    }
    together = alone;
    for (ThreadWork& w : alone) runWork(&w);
    for (int round = 0; round < 3; round++) {
        std::vector<std::thread> threads;
        for (ThreadWork& w : together) threads.emplace_back(runWork, &w);
        for (std::thread& t : threads) t.join();
        for (size_t i = 0; i < alone.size(); i++) {
            EXPECT_EQ(together[i].container, alone[i].container) << i;
            EXPECT_EQ(together[i].fileContainer, alone[i].container) << i;
            EXPECT_EQ(together[i].restored, alone[i].pixels) << i;
        }
    }
}

// ---- Reusable coders ----------------------------------------------------

// A sequence of inputs through one encoder and one decoder, twice over:
// memory that grows, serves smaller images, and grows again; images on
// several threads and below the size that uses them; wide planes whose
// container outgrows the room in front of the planes; pass-through inputs.
// Between inputs, calls that fail: refused arguments, a container damaged
// in a chunk header, one damaged in a late FSE block (found after threads
// have decoded into the planes), one cut short, one over the limits. Every
// call gives what the one-shot call gives, and no failure changes a later
// result.
TEST(FseApi, ReusedCodersGiveWhatTheOneShotCallsGive) {
    const struct {
        const char* what;
        Bytes file;
    } inputs[] = {
        {"small", ppmFile(131, 77, texturedPixels(131, 77, 31))},
        {"large", ppmFile(1103, 951, texturedPixels(1103, 951, 32))},
        {"text", bytesOf("P6\n# not an image the container holds\n")},
        {"one pixel", ppmFile(1, 1, noisePixels(1, 1, 33))},
        {"striped", ppmFile(1201, 875, stripedPixels(1201, 875))},
        {"empty", {}},
        {"tall", ppmFile(301, 3500, texturedPixels(301, 3500, 34))},
        {"noise", ppmFile(700, 300, noisePixels(700, 300, 35))},
    };
    const uint8_t pixel[3] = {1, 2, 3};
    for (unsigned threads : {1u, 2u}) {
        ppmc_fse_encoder* encoder = nullptr;
        ppmc_fse_decoder* decoder = nullptr;
        ASSERT_EQ(ppmc_fse_encoder_create(threads, &encoder), PPMC_OK);
        ASSERT_EQ(ppmc_fse_decoder_create(threads, &decoder), PPMC_OK);
        for (int round = 0; round < 2; round++) {
            for (size_t i = 0; i < std::size(inputs); i++) {
                SCOPED_TRACE(std::string(inputs[i].what) + ", " + std::to_string(threads) +
                             " threads, round " + std::to_string(round));
                const int astro = int(i & 1);
                const Encoded one = encodeFile(inputs[i].file, astro, threads);
                ASSERT_EQ(one.status, PPMC_OK);
                EXPECT_EQ(encodeFile(encoder, inputs[i].file, astro).bytes, one.bytes);
                const Content content = decode(one.bytes, 0, 0, threads);
                ASSERT_EQ(content.status, PPMC_OK);
                if (content.kind == PPMC_KIND_IMAGE) {
                    EXPECT_EQ(
                        encodeImage(encoder, content.bytes.data(), 0, content.width, content.height, astro)
                            .bytes,
                        one.bytes);
                }
                const Content reused = decode(decoder, one.bytes);
                EXPECT_EQ(reused.status, PPMC_OK);
                EXPECT_EQ(reused.kind, content.kind);
                EXPECT_EQ(reused.width, content.width);
                EXPECT_EQ(reused.height, content.height);
                EXPECT_EQ(reused.bytes, content.bytes);
                EXPECT_EQ(decodeFile(decoder, one.bytes).bytes, decodeFile(one.bytes, 0, 0, threads).bytes);

                EXPECT_EQ(encodeImage(encoder, pixel, 2, 1, 1, astro).status, PPMC_INVALID_ARGUMENT);
                EXPECT_EQ(encodeImage(encoder, pixel, 0, 65536, 1, astro).status, PPMC_IMAGE_TOO_LARGE);
                if (content.kind != PPMC_KIND_IMAGE) {
                    EXPECT_EQ(decode(decoder, one.bytes, 0, 1).status,
                              one.bytes.size() > 6 ? PPMC_OVER_LIMIT : PPMC_OK);
                    continue;
                }
                const uint64_t fewerPixels = uint64_t(content.width) * content.height - 1;
                if (fewerPixels > 0) {
                    EXPECT_EQ(decode(decoder, one.bytes, fewerPixels).status, PPMC_OVER_LIMIT);
                }
                const std::vector<ContainerChunk> chunks = containerChunks(one.bytes);
                Bytes headerDamage = one.bytes;
                put16(&headerDamage, chunks.back().offset + 2, 0);
                const Bytes cut(one.bytes.begin(), one.bytes.end() - 1);
                std::vector<Bytes> damaged = {headerDamage, cut};
                for (size_t c = chunks.size(); c-- > 0;) {
                    if (chunks[c].kind < 2) continue;
                    damaged.push_back(one.bytes);
                    damaged.back()[chunks[c].offset + 4] ^= 0xFF;
                    break;
                }
                for (const Bytes& container : damaged) {
                    const ppmc_status expected = decode(container, 0, 0, threads).status;
                    EXPECT_NE(expected, PPMC_OK);
                    EXPECT_EQ(decode(decoder, container).status, expected);
                    EXPECT_EQ(decodeFile(decoder, container).status, expected);
                }
            }
        }
        ppmc_fse_encoder_free(encoder);
        ppmc_fse_decoder_free(decoder);
    }
}

// A process forked after a coder's threads have run (a coder kept per
// thread, in a program that forks workers) has none of those threads: the
// coder, used in the child, starts its own and gives the same bytes.
TEST(FseApiDeathTest, ACoderWorksInAForkedChild) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no fork";
#endif
    GTEST_FLAG_SET(death_test_style, "fast");
    const Bytes file = ppmFile(1103, 951, texturedPixels(1103, 951, 41));
    ppmc_fse_encoder* encoder = nullptr;
    ASSERT_EQ(ppmc_fse_encoder_create(2, &encoder), PPMC_OK);
    const Bytes container = encodeFile(encoder, file, 0).bytes;
    ASSERT_EQ(container, encodeFile(file, 0).bytes);
    EXPECT_EXIT(
        {
            const bool same = encodeFile(encoder, file, 0).bytes == container;
            ppmc_fse_encoder_free(encoder);
            std::_Exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    ppmc_fse_encoder_free(encoder);
}

// A coder refuses what the one-shot calls refuse, a missing coder too, and
// freeing nothing is allowed.
TEST(FseApi, CoderArgumentsAreChecked) {
    EXPECT_EQ(ppmc_fse_encoder_create(1, nullptr), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_fse_decoder_create(1, nullptr), PPMC_INVALID_ARGUMENT);
    const Bytes file = ppmFile(3, 2, noisePixels(3, 2, 1));
    const Bytes container = encodeFile(file, 0).bytes;
    EXPECT_EQ(encodeFile(nullptr, file, 0).status, PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(encodeImage(nullptr, file.data(), 0, 1, 1, 0).status, PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(decode(nullptr, container).status, PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(decodeFile(nullptr, container).status, PPMC_INVALID_ARGUMENT);
    ppmc_fse_encoder* encoder = nullptr;
    ppmc_fse_decoder* decoder = nullptr;
    ASSERT_EQ(ppmc_fse_encoder_create(0, &encoder), PPMC_OK);
    ASSERT_EQ(ppmc_fse_decoder_create(0, &decoder), PPMC_OK);
    size_t size = 1;
    EXPECT_EQ(ppmc_fse_encoder_encode_file(encoder, file.data(), file.size(), 0, nullptr, &size),
              PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_fse_encoder_encode_file(encoder, nullptr, 1, 0, nullptr, &size), PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(ppmc_fse_decoder_decode(decoder, container.data(), container.size(), 0, 0, nullptr),
              PPMC_INVALID_ARGUMENT);
    EXPECT_EQ(decode(decoder, Bytes{}).status, PPMC_TRUNCATED_INPUT);
    EXPECT_EQ(decode(decoder, container).bytes, noisePixels(3, 2, 1));
    EXPECT_EQ(encodeFile(encoder, file, 0).bytes, container);
    ppmc_fse_encoder_free(encoder);
    ppmc_fse_decoder_free(decoder);
    ppmc_fse_encoder_free(nullptr);
    ppmc_fse_decoder_free(nullptr);
}

}  // namespace
