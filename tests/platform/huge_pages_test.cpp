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
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % HUGE_PAGE_BYTES, 0u) << bytes;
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
    // The pages past them came back and may be written again.
    EXPECT_EQ(block[2 * HUGE_PAGE_BYTES], 0);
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
    auto* block = static_cast<uint8_t*>(platform::allocateLarge(3 * HUGE_PAGE_BYTES));
    ASSERT_NE(block, nullptr);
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
    free(block);
}

TEST(ZeroedRegion, IsZeroedAlignedAndGivenBack) {
    for (size_t bytes : {size_t(1), HUGE_PAGE_BYTES + 3}) {
        void* mapping = nullptr;
        auto* start = static_cast<uint8_t*>(platform::reserveZeroedRegion(bytes, bytes, &mapping));
        ASSERT_NE(start, nullptr);
        ASSERT_NE(mapping, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % HUGE_PAGE_BYTES, 0u);
        EXPECT_EQ(start[0], 0);
        EXPECT_EQ(start[bytes - 1], 0);
        start[bytes - 1] = 1;
        platform::releaseZeroedRegion(mapping, bytes);
    }
    void* mapping = &mapping;
    EXPECT_EQ(platform::reserveZeroedRegion(SIZE_MAX - 1, 0, &mapping), nullptr);
    EXPECT_EQ(mapping, nullptr);
    platform::releaseZeroedRegion(nullptr, 1);
}

}  // namespace
