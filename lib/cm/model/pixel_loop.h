// The coding loop over planes G, B, R, rows and pixels, shared by both
// directions and by the trace tool, run a number of plane rows at a time.
// Observer receives each sample's context and each bit's probability;
// NoObserver compiles to nothing.
//
// Context-table lines are requested well before use: a sample reads one line
// per slot for bits 7..3 and one for bits 2..0, chosen by bits 7..5 (see
// statePosition). The encoder computes the next sample's context while coding
// the current one and requests both its lines; the decoder cannot, but it
// learns the second line two bits before it needs it.
#pragma once

#include <cstdint>

#include "bit_step.h"
#include "code_image.h"
#include "context_run.h"
#include "contexts.h"

namespace cm {

namespace {

struct NoObserver {
    void sample(const Model&, int32_t, uint32_t, uint32_t) {}
    void bit(int32_t) {}
    void sampleDone() {}
};

inline void startSample(Model& m) {
    m.slotCount = 0;
    m.partial = 1;
    m.bitCount = 0;
}

// Codes up to rows plane rows from where loop stands. Only the position and
// the look-ahead context pass between steps; the sample loop inside a row is
// the same whatever the steps.
template <class Mixer, class Observer>
void encodeRows(arith::ArithEncoder& enc, EncodeLoop& loop, uint64_t rows, Observer& obs) {
    Model& m = *static_cast<Model*>(enc.driver);
    const uint8_t* image = loop.image;
    const uint32_t width = loop.width;
    const uint32_t height = loop.height;
    SampleContext* contexts = loop.contexts;
    uint32_t current = loop.current;
    uint32_t plane = loop.plane;
    uint32_t y = loop.row;
    // The run holding the next sample; none yet when a step starts.
    ContextRun run{};  // lanes above a plane's slots stay 0
    bool runStarted = false;
    for (; rows != 0 && plane < PLANES; rows--) {
        const int32_t channel = PLANE_ORDER[plane];
        int32_t shifts[8];
        for (int32_t i = 0; i < 8; i++) shifts[i] = rateShift(i, y);
        const uint8_t* sample = image + uint64_t(y) * width * 3 + channel;
        for (uint32_t x = 0; x < width; x++, sample += 3) {
            uint32_t nextPlane = plane, nextX = x + 1, nextY = y;
            if (nextX == width) {
                nextX = 0;
                if (++nextY == height) {
                    nextY = 0;
                    nextPlane++;
                }
            }
            startSample(m);
            loadContexts(m, contexts[current]);
            SampleContext& next = contexts[current ^ 1];
            current ^= 1;
            obs.sample(m, channel, x, y);
            const uint32_t value = *sample;
            const uint32_t nextValue =
                nextPlane < PLANES ? image[(uint64_t(nextY) * width + nextX) * 3 + PLANE_ORDER[nextPlane]]
                                   : 0;
            // The next sample's lines, half a slot set per bit, from bit 3 on.
            const uint32_t ahead[2] = {0, lowBitsLine(nextValue >> 5)};
            for (int32_t i = 7; i >= 0; i--) {
                const uint32_t step = uint32_t(7 - i);
                if (step == 3 && nextPlane < PLANES) {
                    const uint32_t inRun = nextX % RUN_SAMPLES;
                    if (inRun == 0 || !runStarted) {
                        startRun(run, image, width, height, PLANE_ORDER[nextPlane], nextX - inRun, nextY);
                        fillRunRow(run, image, width);
                        finishRun(run);
                        runStarted = true;
                    }
                    runSampleContext(next, run, inRun);
                }
                if (step >= 4 && nextPlane < PLANES)
                    prefetchHalf(m.contextTable, next.laneBlock, next.slotCount, step & 1,
                                 ahead[(step - 4) / 2]);
                encodeSampleBitWith<Mixer>(enc, value & (1u << i), shifts[i]);
                obs.bit(m.prob);
            }
            obs.sampleDone();
        }
        if (++y == height) {
            y = 0;
            plane++;
        }
    }
    loop.current = current;
    loop.plane = plane;
    loop.row = y;
}

template <class Mixer, class Observer>
void decodeRows(arith::ArithDecoder& dec, DecodeLoop& loop, uint64_t rows, Observer& obs) {
    Model& m = *static_cast<Model*>(dec.driver);
    uint8_t* image = loop.image;
    const uint32_t width = loop.width;
    const uint32_t height = loop.height;
    uint32_t plane = loop.plane;
    uint32_t y = loop.row;
    ContextRun run{};  // lanes above a plane's slots stay 0
    for (; rows != 0 && plane < PLANES; rows--) {
        const int32_t channel = PLANE_ORDER[plane];
        int32_t shifts[8];
        for (int32_t i = 0; i < 8; i++) shifts[i] = rateShift(i, y);
        uint8_t* sample = image + uint64_t(y) * width * 3 + channel;
        for (uint32_t x = 0; x < width; x++, sample += 3) {
            startSample(m);
            const uint32_t inRun = x % RUN_SAMPLES;
            if (inRun == 0) {
                startRun(run, image, width, height, channel, x, y);
                prepareRunSample(run, 0);
            }
            finishRunSample(run, inRun);
            // Whether the next sample is in this run, to prepare it during this one.
            const bool nextInRun = inRun + 1 < run.count;
            runSampleContext(m, run, inRun);
            obs.sample(m, channel, x, y);
            // value holds the bits above bit i.
            uint32_t value = 0;
            for (int32_t i = 7; i >= 0; i--) {
                const uint32_t step = uint32_t(7 - i);
                const int16_t* table = m.contextTable;
                if (step == 0) prefetchLanes(table, m.laneBlock, 1, m.slotCount, 0);
                if (step == 1 && nextInRun) prepareRunSample(run, inRun + 1);
                // value holds bits 7..5 from step 3 on; their line is read from step 5.
                if (step == 3 || step == 4)
                    prefetchHalf(table, m.laneBlock, m.slotCount, step & 1, lowBitsLine(value >> (step - 3)));
                value = value * 2 + uint32_t(decodeSampleBitWith<Mixer>(dec, shifts[i]));
                obs.bit(m.prob);
            }
            // Later contexts read this sample.
            *sample = uint8_t(value);
            run.current[RUN_LEFT + inRun] = int16_t(value);
            obs.sampleDone();
        }
        if (++y == height) {
            y = 0;
            plane++;
        }
    }
    loop.plane = plane;
    loop.row = y;
}

}  // namespace

}  // namespace cm
