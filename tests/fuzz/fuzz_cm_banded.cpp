// The banded CM container's decoder on an arbitrary file: the header, the
// band table with its check, the bands' coded streams and their checksums.
// Images over MAX_PIXELS are refused by the decoder's own limit, so each run
// stays short. What must hold: only a sound status, no pixels with a
// failure, the table alone refused as the decoder refuses it, the same
// result on one thread and two, each band's rows decoded alone equal to
// the same rows of the whole, and a sound table joined with itself twice
// its bands.
#include <cstring>

#include "fuzz_support.h"
#include "ppmcodecs/ppmcodecs.h"

namespace {

constexpr uint64_t MAX_PIXELS = 4096;
constexpr uint32_t MAX_LISTED_BANDS = 64;

bool isDamage(ppmc_status status) {
    return status == PPMC_NOT_A_CONTAINER || status == PPMC_TRUNCATED_INPUT || status == PPMC_DAMAGED_INPUT;
}

void checkBandsAlone(const uint8_t* data, size_t size, const ppmc_content& whole) {
    uint32_t count = 0;
    ppmc_cm_band bands[MAX_LISTED_BANDS];
    FUZZ_CHECK(ppmc_cm_bands(data, size, &count, bands, MAX_LISTED_BANDS) == PPMC_OK);
    FUZZ_CHECK(count >= 1 && count <= whole.height);
    const size_t rowBytes = size_t(whole.width) * 3;
    for (uint32_t b = 0; b < count && b < MAX_LISTED_BANDS; b++) {
        ppmc_content part;
        FUZZ_CHECK(ppmc_cm_decode_rows(data, size, bands[b].first_row, bands[b].rows, MAX_PIXELS, 0, 1,
                                       &part) == PPMC_OK);
        FUZZ_CHECK(part.size == rowBytes * bands[b].rows);
        FUZZ_CHECK(memcmp(part.data, whole.data + rowBytes * bands[b].first_row, part.size) == 0);
        ppmc_free(part.data);
    }
}

// A container joined with itself: refused only for the joint limits, and
// then with the bands of both, their sizes and checksums unchanged.
void checkJoinedWithItself(const uint8_t* data, size_t size, uint32_t count) {
    const uint8_t* parts[2] = {data, data};
    const size_t sizes[2] = {size, size};
    uint8_t* joined = nullptr;
    size_t joinedSize = 0;
    const ppmc_status status = ppmc_cm_join_bands(parts, sizes, 2, &joined, &joinedSize);
    ppmc_info info;
    FUZZ_CHECK(ppmc_cm_info(data, size, &info) == PPMC_OK);
    if (status != PPMC_OK) {
        FUZZ_CHECK(status == PPMC_INVALID_ARGUMENT && joined == nullptr);
        FUZZ_CHECK(2 * uint64_t(count) > PPMC_CM_MAX_BANDS || 2 * uint64_t(info.height) > UINT32_MAX);
        return;
    }
    ppmc_cm_band original[MAX_LISTED_BANDS];
    ppmc_cm_band both[2 * MAX_LISTED_BANDS];
    uint32_t joinedCount = 0;
    FUZZ_CHECK(ppmc_cm_bands(data, size, &count, original, MAX_LISTED_BANDS) == PPMC_OK);
    FUZZ_CHECK(ppmc_cm_bands(joined, joinedSize, &joinedCount, both, 2 * MAX_LISTED_BANDS) == PPMC_OK);
    FUZZ_CHECK(joinedCount == 2 * count);
    for (uint32_t b = 0; b < count && b < MAX_LISTED_BANDS; b++) {
        FUZZ_CHECK(both[b].rows == original[b].rows && both[b].size == original[b].size &&
                   both[b].checksum == original[b].checksum);
        if (count <= MAX_LISTED_BANDS) {
            const ppmc_cm_band& second = both[count + b];
            FUZZ_CHECK(second.rows == original[b].rows && second.size == original[b].size &&
                       second.checksum == original[b].checksum);
        }
    }
    ppmc_free(joined);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t NO_BYTES[1] = {0};
    if (data == nullptr) data = NO_BYTES;
    ppmc_content one;
    const ppmc_status status = ppmc_cm_decode_threaded(data, size, MAX_PIXELS, 0, 1, &one);
    FUZZ_CHECK(status == PPMC_OK || status == PPMC_OVER_LIMIT || isDamage(status));
    const bool banded = size > 0 && data[0] == 'B';
    if (status != PPMC_OK && !(status == PPMC_DAMAGED_INPUT && one.kind == PPMC_KIND_BYTES))
        FUZZ_CHECK(one.data == nullptr && one.size == 0);

    uint32_t count = 0;
    const ppmc_status table = ppmc_cm_bands(data, size, &count, nullptr, 0);
    // The limits are checked before the table is read.
    if (banded && table != PPMC_OK && status != PPMC_OVER_LIMIT) FUZZ_CHECK(status == table);

    if (banded && table == PPMC_OK) checkJoinedWithItself(data, size, count);

    if (banded && (status == PPMC_OK || status == PPMC_DAMAGED_INPUT)) {
        ppmc_content two;
        FUZZ_CHECK(ppmc_cm_decode_threaded(data, size, MAX_PIXELS, 0, 2, &two) == status);
        FUZZ_CHECK(two.size == one.size && (one.size == 0 || memcmp(one.data, two.data, one.size) == 0));
        ppmc_free(two.data);
    }
    if (banded && status == PPMC_OK) {
        FUZZ_CHECK(one.kind == PPMC_KIND_IMAGE && one.size == uint64_t(3) * one.width * one.height);
        checkBandsAlone(data, size, one);
    }
    ppmc_free(one.data);
    return 0;
}
