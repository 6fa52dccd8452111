// The platform's memory: what the codecs rely on from a large block (its
// alignment and whole huge pages, the kept front after its tail is given
// back, the page spans that threads fault in) and from a zeroed region.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "huge_pages.h"
#include "zeroed_region.h"

namespace {

using platform::HUGE_PAGE_BYTES;
using platform::SMALLEST_HUGE_BLOCK_BYTES;

TEST(HugePages, LargeBlocksStartOnAHugePageAndHoldEveryByte) {
    for (size_t bytes : {size_t(0), size_t(1), SMALLEST_HUGE_BLOCK_BYTES - 1, SMALLEST_HUGE_BLOCK_BYTES,
                         HUGE_PAGE_BYTES + 1}) {
        auto* block = static_cast<uint8_t*>(platform::allocateLarge(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        if (bytes >= SMALLEST_HUGE_BLOCK_BYTES) {
            // Where the system gives no huge pages to the C allocator's blocks
            // the alignment would buy nothing, and is not promised.
            if (PPMC_HUGE_PAGES) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % HUGE_PAGE_BYTES, 0u) << bytes;
            }
            // The block spans whole huge pages: its last byte is the caller's too.
            block[platform::wholeHugePages(bytes) - 1] = 1;
        }
        memset(block, 0xA5, bytes);
        free(block);
    }
    EXPECT_EQ(platform::allocateLarge(SIZE_MAX - 1), nullptr);
}

TEST(HugePages, ReleasingTheTailKeepsTheFront) {
    const size_t bytes = 3 * HUGE_PAGE_BYTES;
    auto* block = static_cast<uint8_t*>(platform::allocateLarge(bytes));
    ASSERT_NE(block, nullptr);
    memset(block, 0x5A, bytes);
    const size_t keep = HUGE_PAGE_BYTES + 1;  // kept in whole huge pages: the first two
    platform::releaseLargeTail(block, bytes, keep);
    for (size_t at : {size_t(0), keep, 2 * HUGE_PAGE_BYTES - 1}) EXPECT_EQ(block[at], 0x5A) << at;
    // The pages past them came back and may be written again (elsewhere the
    // block is kept whole).
    EXPECT_EQ(block[2 * HUGE_PAGE_BYTES], PPMC_HUGE_PAGES ? 0 : 0x5A);
    block[bytes - 1] = 1;
    free(block);
}

TEST(HugePages, SpansCoverTheRangeInWholeHugePages) {
    struct Case {
        size_t offset, bytes, spans;
    };
    const Case cases[] = {
        {0, 1, 1},
        {0, HUGE_PAGE_BYTES, 1},
        {0, HUGE_PAGE_BYTES + 1, 2},
        {HUGE_PAGE_BYTES - 1, 2, 2},
        {4096, 2 * HUGE_PAGE_BYTES - 4096, 2},
    };
    // Three huge pages on huge-page boundaries, inside a block that holds them
    // on any system.
    auto* held = static_cast<uint8_t*>(platform::allocateLarge(4 * HUGE_PAGE_BYTES));
    ASSERT_NE(held, nullptr);
    uint8_t* block =
        held + (HUGE_PAGE_BYTES - reinterpret_cast<uintptr_t>(held) % HUGE_PAGE_BYTES) % HUGE_PAGE_BYTES;
    for (const Case& c : cases) {
        memset(block, 0x33, 3 * HUGE_PAGE_BYTES);
        const size_t spans = platform::hugePageSpans(block + c.offset, c.bytes);
        EXPECT_EQ(spans, c.spans) << c.offset << " " << c.bytes;
        for (size_t span = 0; span < spans; span++)
            platform::touchHugePageSpan(block + c.offset, c.bytes, span);
        // Touching writes inside the range only.
        if (c.offset > 0) {
            EXPECT_EQ(block[c.offset - 1], 0x33);
        }
        EXPECT_EQ(block[c.offset + c.bytes], 0x33);
        EXPECT_EQ(block[c.offset], 0) << c.offset << " " << c.bytes;
    }
    free(held);
}

TEST(ZeroedRegion, IsZeroedAlignedAndGivenBack) {
    // Huge fronts of every kind: none, the whole region, and part of it (where
    // the system lays the front and the rest out separately).
    struct Case {
        size_t bytes, hugeBytes;
    };
    const Case cases[] = {
        {1, 1},
        {HUGE_PAGE_BYTES + 3, HUGE_PAGE_BYTES + 3},
        {3 * HUGE_PAGE_BYTES + 5, 0},
        {3 * HUGE_PAGE_BYTES + 5, HUGE_PAGE_BYTES},
    };
    for (int round = 0; round < 2; round++) {  // the second takes what the first gave back
        for (const Case& c : cases) {
            void* mapping = nullptr;
            auto* start =
                static_cast<uint8_t*>(platform::reserveZeroedRegion(c.bytes, c.hugeBytes, &mapping));
            ASSERT_NE(start, nullptr) << c.bytes;
            ASSERT_NE(mapping, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % HUGE_PAGE_BYTES, 0u);
            for (size_t at = 0; at < c.bytes; at += 4096) EXPECT_EQ(start[at], 0) << at;
            EXPECT_EQ(start[c.bytes - 1], 0);
            start[c.bytes - 1] = 1;
            start[c.hugeBytes / 2] = 1;
            platform::releaseZeroedRegion(mapping, c.bytes);
        }
    }
    void* mapping = &mapping;
    EXPECT_EQ(platform::reserveZeroedRegion(SIZE_MAX - 1, 0, &mapping), nullptr);
    EXPECT_EQ(mapping, nullptr);
    platform::releaseZeroedRegion(nullptr, 1);
}

}  // namespace
