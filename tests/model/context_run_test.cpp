// The contexts a run builds, finished all at once as the encoder does or one
// sample at a time as the decoder does (each prepared before the sample to
// its left is known), against computeContexts at every
// position of small images: all edge rules of the neighbourhood, runs cut
// short by the right edge, and runs that start inside a row.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "code_image.h"
#include "context_run.h"
#include "contexts.h"

using cm::computeContexts;
using cm::ContextRun;
using cm::PLANE_ORDER;
using cm::PLANES;
using cm::RUN_LEFT;
using cm::RUN_SAMPLES;
using cm::SampleContext;

namespace {

enum class Fill { Noise, Extremes, Low };

std::vector<uint8_t> makeImage(uint32_t w, uint32_t h, Fill fill, std::mt19937& rng) {
    std::vector<uint8_t> img(size_t(w) * h * 3);
    for (uint8_t& v : img) {
        switch (fill) {
            case Fill::Noise:  // every slot formula over its whole range
                v = uint8_t(rng());
                break;
            case Fill::Extremes:  // clamps and clips at both ends
                v = rng() % 2 ? 255 : 0;
                break;
            case Fill::Low:  // G samples of 0 and 1: the ratio slots' divisor rule
                v = uint8_t(rng() % 3);
                break;
        }
    }
    return img;
}

// Compares every sample of channel's row y; returns the number of mismatches.
int compareRow(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, int32_t channel, uint32_t y,
               bool oneByOne) {
    static ContextRun run{};
    int mismatches = 0;
    for (uint32_t x0 = 0; x0 < w; x0 += RUN_SAMPLES) {
        cm::startRun(run, img.data(), w, h, channel, x0, y);
        if (oneByOne) {
            cm::prepareRunSample(run, 0);
        } else {
            cm::fillRunRow(run, img.data(), w);
            cm::finishRun(run);
        }
        for (uint32_t i = 0; i < run.count; i++) {
            const uint32_t x = x0 + i;
            if (oneByOne) cm::finishRunSample(run, i);
            SampleContext got{}, want{};
            cm::runSampleContext(got, run, i);
            computeContexts(want, img.data(), w, h, channel, x, y);
            if (oneByOne) {
                // As the decoder does: the next sample is prepared before this
                // one, its W, is known.
                if (i + 1 < run.count) cm::prepareRunSample(run, i + 1);
                run.current[RUN_LEFT + i] = img[(size_t(y) * w + x) * 3 + uint32_t(channel)];
            }
            bool same = got.mixerContext == want.mixerContext && got.slotCount == want.slotCount;
            for (int32_t k = 0; same && k < want.slotCount; k++)
                same = got.slots[k] == want.slots[k] && got.laneBlock[k + 1] == want.laneBlock[k + 1];
            if (!same) {
                ADD_FAILURE() << w << " x " << h << " channel " << channel << " at (" << x << ", " << y << ")"
                              << (oneByOne ? " one by one" : " whole run");
                mismatches++;
            }
        }
    }
    return mismatches;
}

TEST(ContextRun, EqualsThePerSampleContexts) {
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 12; w++) widths.push_back(w);
    // Runs cut short, exactly full, and a second run five samples in.
    for (uint32_t w : {RUN_SAMPLES - 1, RUN_SAMPLES, RUN_SAMPLES + 1, RUN_SAMPLES + 5, 2 * RUN_SAMPLES + 3})
        widths.push_back(w);
    std::mt19937 rng(7);
    int mismatches = 0;
    for (uint32_t w : widths)
        for (uint32_t h = 1; h <= 7; h++)
            for (Fill fill : {Fill::Noise, Fill::Extremes, Fill::Low}) {
                const std::vector<uint8_t> img = makeImage(w, h, fill, rng);
                for (uint32_t plane = 0; plane < PLANES; plane++)
                    for (uint32_t y = 0; y < h; y++)
                        for (bool oneByOne : {false, true})
                            mismatches += compareRow(img, w, h, PLANE_ORDER[plane], y, oneByOne);
                ASSERT_EQ(mismatches, 0) << "stopping after the first image with mismatches";
            }
}

// The ratio slots divide in single precision; every quotient they can form
// truncates to the integer one.
TEST(ContextRun, RatioEqualsTheIntegerQuotient) {
    for (int32_t divisor = 1; divisor <= 255; divisor++)
        for (int32_t product = 0; product <= 255 * 255; product++) {
            const int32_t want = product / divisor < 255 ? product / divisor : 255;
            if (cm::context_run_detail::ratio(product, 1, divisor) != want)
                FAIL() << product << " / " << divisor;
        }
}

// The mixer context's column bucket is divided in double precision; it
// truncates to the integer quotient up to the widest image.
TEST(ContextRun, ColumnBucketEqualsTheIntegerQuotient) {
    const uint32_t widest = UINT32_MAX;
    const uint32_t widths[] = {1, 3, 7, 63, 64, 65, 451, 4096, 1u << 31, widest - 1, widest};
    for (uint32_t width : widths) {
        // The last column, the columns around every bucket boundary near the
        // start and the end, and the first.
        std::vector<uint64_t> columns = {0, width - 1u};
        for (uint64_t bucket = 1; bucket < 64; bucket++) {
            const uint64_t boundary = (bucket * width + 63) / 64;  // first column of the bucket
            for (uint64_t x : {boundary - 1, boundary, boundary + 1})
                if (x < width) columns.push_back(x);
        }
        for (uint64_t x : columns)
            EXPECT_EQ(cm::context_run_detail::columnBucket(double(x), double(width)), int32_t(64 * x / width))
                << x << " of " << width;
    }
}

}  // namespace
