// The mixer kernels: worked values on every implementation, and the 128-bit,
// AVX2 and AVX-512 versions (plain and fused) against the portable ones on
// random data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "kernels.h"
#include "kernels_portable.h"
#include "mixer_probes.h"
#include "squash.h"

using cm::dot16Portable;
using cm::dot48Portable;
using cm::KernelPath;
using cm::PortableMixer;
using cm::train16Portable;
using cm::train48Portable;

namespace {

// One implementation's four kernels, with the path used to check whether the processor runs it and
// the name printed on failure.
struct KernelSet {
    KernelPath path;
    const char* name;
    int32_t (*dot16)(const int16_t*, const int16_t*);
    int32_t (*dot48)(const int16_t*, const int16_t*);
    void (*train16)(const int16_t*, int16_t*, int32_t);
    void (*train48)(const int16_t*, int16_t*, int32_t);
};

// The portable set is the reference and is always available.
const KernelSet PORTABLE = {KernelPath::PORTABLE, "portable",      dot16Portable,
                            dot48Portable,        train16Portable, train48Portable};
// The vector sets this target has.
const KernelSet VECTOR_SETS[] = {
#ifdef PLATFORM_VEC128
    {KernelPath::VEC128, "vec128", cm::dot16Vec128, cm::dot48Vec128, cm::train16Vec128, cm::train48Vec128},
#endif
#ifdef __x86_64__
    {KernelPath::AVX2, "avx2", cm::dot16Avx2, cm::dot48Avx2, cm::train16Avx2, cm::train48Avx2},
    {KernelPath::AVX512, "avx512", cm::dot16Avx512, cm::dot48Avx512, cm::train16Avx512, cm::train48Avx512},
#endif
};

// The vector sets the processor runs; each missing one is reported as skipped.
std::vector<KernelSet> availableVectorSets() {
    std::vector<KernelSet> sets;
    for (const KernelSet& k : VECTOR_SETS) {
        // An unavailable set is only reported in gtest's skip format; the calling test still runs
        // on the other sets.
        if (pathAvailable(k.path))
            sets.push_back(k);
        else
            printf("[  SKIPPED ] processor without the %s path\n", k.name);
    }
    return sets;
}

std::vector<KernelSet> availableSets() {
    // Portable comes first, so the worked values are checked on the reference before any vector
    // set.
    std::vector<KernelSet> sets = {PORTABLE};
    for (const KernelSet& k : availableVectorSets()) sets.push_back(k);
    return sets;
}

// Aligned to 32 bytes and zeroed, so only the lanes a case sets are nonzero.
struct alignas(32) Vec16 {
    int16_t v[16] = {};
};
struct alignas(32) Vec48 {
    int16_t v[48] = {};
};

TEST(Kernels, TrainWorkedValues) {
    struct Case {
        int16_t x;
        int32_t err;
        int16_t w;
        int16_t expected;
    };
    // Negating err negates the update, and x = ±20000 gives ±1024. Saturated weights stay at 32767
    // and -32768, and x = 0 leaves the weight unchanged. The last case matches the first because
    // 65536 + 682 has the same low 16 bits as 682.
    const Case cases[] = {
        {1024, 682, 0, 11},
        {1024, -682, 0, -11},
        {1023, 4095, 0, 64},
        {1, -1, 0, 0},
        {-1, 1, 0, 0},
        {20000, 4095, 0, 1024},
        {-20000, 4095, 0, -1024},
        {1024, 682, 32767, 32767},
        {1024, -682, -32768, -32768},
        {0, 24570, 5, 5},
        {1024, 65536 + 682, 0, 11},  // only the low 16 bits of err count
    };
    for (const KernelSet& k : availableSets()) {
        for (const Case& c : cases) {
            Vec16 x, w;
            x.v[3] = c.x;
            w.v[3] = c.w;
            k.train16(x.v, w.v, c.err);
            EXPECT_EQ(w.v[3], c.expected) << k.name << " x=" << c.x << " e=" << c.err;
            // Only lane 3 is set, so any change to another lane shows a kernel writing outside its
            // lane.
            for (int i = 0; i < 16; i++)
                if (i != 3) {
                    EXPECT_EQ(w.v[i], 0) << k.name;
                }
        }
    }
}

TEST(Kernels, DotWorkedValues) {
    for (const KernelSet& k : availableSets()) {
        Vec16 x, w;
        x.v[0] = 1024;
        w.v[0] = 32767;
        // 1024 × 32767 = 33,553,408, and the expected 131068 is that value divided by 256.
        EXPECT_EQ(k.dot16(x.v, w.v), 131068) << k.name;

        Vec16 a, b;  // -1 + -1 in one pair: one shift
        a.v[0] = a.v[1] = -1;
        b.v[0] = b.v[1] = 1;
        // The pair sum -2 is shifted arithmetically, giving -1.
        EXPECT_EQ(k.dot16(a.v, b.v), -1) << k.name;

        Vec16 c, d;  // -1 in two pairs: two shifts
        c.v[0] = c.v[2] = -1;
        d.v[0] = d.v[2] = 1;
        // Each pair gives -1 after its own shift, and the pairs sum to -2; shifting the total once
        // would give -1 instead.
        EXPECT_EQ(k.dot16(c.v, d.v), -2) << k.name;

        Vec48 m, n;  // all four operands -32768: the pair sum wraps to -2^31
        m.v[46] = m.v[47] = n.v[46] = n.v[47] = -32768;
        // Each product is 2^30, so the pair sum 2^31 wraps to -2^31; shifted right by 8, as in the
        // first case, that gives -2^23.
        EXPECT_EQ(k.dot48(m.v, n.v), -(1 << 23)) << k.name;
    }
}

// Random vectors with a share of extreme lanes, so saturation and wrapping occur.
int16_t randomLane(std::mt19937& rng) {
    // A quarter of lanes take one of these extremes and a quarter fall in -1024..1023; the rest
    // come from the top 16 bits of the draw.
    static const int16_t extremes[] = {-32768, -32767, -16385, -16384, -1, 0, 1, 16383, 16384, 32767};
    const uint32_t r = rng();
    if (r % 4 == 0) return extremes[(r >> 8) % 10];
    if (r % 4 == 1) return int16_t(int32_t((r >> 8) % 2048) - 1024);
    return int16_t(r >> 16);
}

TEST(Kernels, VectorKernelsMatchPortableOnRandomVectors) {
    const std::vector<KernelSet> sets = availableVectorSets();
    if (sets.empty()) GTEST_SKIP() << "no vector path on this processor";
    for (const KernelSet& k : sets) {
        // Reseeding for each set gives every set the same 20000 vectors, and ASSERT stops a set at
        // its first mismatch.
        std::mt19937 rng(12345);
        for (int round = 0; round < 20000; round++) {
            Vec48 x, w1, w2;
            for (int i = 0; i < 48; i++) {
                x.v[i] = randomLane(rng);
                w1.v[i] = w2.v[i] = randomLane(rng);
            }
            ASSERT_EQ(k.dot48(x.v, w1.v), dot48Portable(x.v, w1.v)) << k.name << " round " << round;
            ASSERT_EQ(k.dot16(x.v, w1.v), dot16Portable(x.v, w1.v)) << k.name << " round " << round;
            // rng() % 49141 lies in 0..49140, so err lies in -24570..24570.
            const int32_t err = int32_t(rng() % 49141) - 24570;
            k.train48(x.v, w1.v, err);
            train48Portable(x.v, w2.v, err);
            for (int i = 0; i < 48; i++)
                ASSERT_EQ(w1.v[i], w2.v[i]) << k.name << " round " << round << " lane " << i;
            // train16 runs on weights that train48 has just changed, so a mismatch there can also
            // come from the first update.
            k.train16(x.v, w1.v, -err);
            train16Portable(x.v, w2.v, -err);
            for (int i = 0; i < 16; i++)
                ASSERT_EQ(w1.v[i], w2.v[i]) << k.name << " round " << round << " lane " << i;
        }
    }
}

// The fused first-stage steps of a vector mixer, through its probes.
struct FusedMixer {
    KernelPath path;
    const char* name;
    void (*dotFirstStage)(const int16_t*, const int16_t*, const uint32_t*, int32_t*);
    void (*trainFirstStage)(const int16_t*, int16_t*, const uint32_t*, const int32_t*);
};

TEST(Kernels, FusedVectorMixersMatchPortable) {
    const FusedMixer mixers[] = {
#ifdef PLATFORM_VEC128
        {KernelPath::VEC128, "vec128", probeVec128DotFirstStage, probeVec128TrainFirstStage},
#endif
#ifdef __x86_64__
        {KernelPath::AVX2, "avx2", probeAvx2DotFirstStage, probeAvx2TrainFirstStage},
        {KernelPath::AVX512, "avx512", probeAvx512DotFirstStage, probeAvx512TrainFirstStage},
#endif
    };
    // Sixteen weight sets of 48 lanes each; seven of them are selected per round.
    constexpr uint32_t SETS = 16;
    bool ran = false;
    for (const FusedMixer& mixer : mixers) {
        if (!pathAvailable(mixer.path)) {
            printf("[  SKIPPED ] processor without the %s path\n", mixer.name);
            continue;
        }
        ran = true;
        std::mt19937 rng(777);
        // These arrays are static and 64-byte aligned; every round fills both of them before use.
        alignas(64) static int16_t weightsA[SETS * 48], weightsB[SETS * 48];
        for (int round = 0; round < 5000; round++) {
            Vec48 x;
            for (int16_t& v : x.v) v = randomLane(rng);
            for (uint32_t i = 0; i < SETS * 48; i++) weightsA[i] = weightsB[i] = randomLane(rng);
            uint32_t selected[7];
            int32_t err[7];
            for (uint32_t i = 0; i < 7; i++) {
                // Pair i yields set 2i or 2i + 1, so the seven choices lie in 0..13 and never
                // repeat.
                selected[i] = i * 2 + (rng() & 1);  // distinct sets, as the selector ranges guarantee
                err[i] = int32_t(rng() % 49141) - 24570;
            }
            // Eight slots are provided but only the seven selected outputs are compared.
            alignas(32) int32_t a[8], b[8];
            mixer.dotFirstStage(x.v, weightsA, selected, a);
            PortableMixer::dotFirstStage(x.v, weightsB, selected, b);
            for (int i = 0; i < 7; i++)
                ASSERT_EQ(a[i], b[i]) << mixer.name << " round " << round << " set " << i;
            mixer.trainFirstStage(x.v, weightsA, selected, err);
            PortableMixer::trainFirstStage(x.v, weightsB, selected, err);
            for (uint32_t i = 0; i < SETS * 48; i++)
                ASSERT_EQ(weightsA[i], weightsB[i]) << mixer.name << " round " << round << " weight " << i;
        }
    }
    // The test counts as skipped only when no vector mixer ran at all.
    if (!ran) GTEST_SKIP() << "no vector path on this processor";
}

#ifdef __x86_64__
// The AVX-512 mixer computes squash in registers instead of reading the
// table; every input a first-stage result can take must give the table's value.
TEST(Kernels, Avx512SquashMatchesTheCurve) {
    if (!pathAvailable(KernelPath::AVX512)) GTEST_SKIP() << "processor without the avx512 path";
    std::vector<int32_t> inputs;
    // The range -2200..2200 covers both clamp edges at -2048 and 2047; the extra values reach as
    // far as ±2^23.
    for (int32_t d = -2200; d <= 2200; d++) inputs.push_back(d);
    for (int32_t d : {-(1 << 23), -65536, -4097, -4096, 4095, 4096, 65535, (1 << 23) - 1})
        inputs.push_back(d);
    while (inputs.size() % 8) inputs.push_back(0);
    for (size_t i = 0; i < inputs.size(); i += 8) {
        int32_t out[8];
        probeAvx512Squash(&inputs[i], out);
        for (size_t j = 0; j < 8; j++) {
            const int32_t d = inputs[i + j];
            ASSERT_EQ(out[j], cm::squash(d)) << "d = " << d;
            // The table covers -2048..2047, so an input is clamped to that range before 2048 is
            // added to form the index.
            ASSERT_EQ(out[j], cm::squashClamped[std::min(std::max(d, -2048), 2047) + 2048]) << "d = " << d;
        }
    }
}

#endif

TEST(Kernels, ZeroLanesNeitherContributeNorChange) {
    for (const KernelSet& k : availableSets()) {
        Vec48 x, w;
        // The weights run from -20000 up to 27000 in steps of 1000, so a change in any lane would
        // show.
        for (int i = 0; i < 48; i++) w.v[i] = int16_t(1000 * i - 20000);
        const Vec48 before = w;
        EXPECT_EQ(k.dot48(x.v, w.v), 0) << k.name;
        // One hundred updates with the largest err of either sign must leave every weight as it
        // was, because every input is zero.
        for (int r = 0; r < 100; r++) k.train48(x.v, w.v, r % 2 ? 24570 : -24570);
        for (int i = 0; i < 48; i++) EXPECT_EQ(w.v[i], before.v[i]) << k.name;
    }
}

}  // namespace
