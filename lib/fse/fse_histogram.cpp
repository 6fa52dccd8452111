#include "fse_histogram.h"

#include <cstring>

#include "fse_bits.h"

namespace fse {

namespace {

// Eight count tables, one per byte of a 64-bit word: bytes of the same value
// then go to different tables, which breaks the store-to-load dependency that
// otherwise serialises the counting of low-entropy planes.
constexpr unsigned TABLES = 8;

}  // namespace

void histogram(Histogram* h, const uint8_t* src, size_t size) {
    uint32_t c[TABLES][SYMBOLS];
    std::memset(c, 0, sizeof c);

    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint64_t w = loadLe64(src + i);
        c[0][w & 0xff]++;
        c[1][(w >> 8) & 0xff]++;
        c[2][(w >> 16) & 0xff]++;
        c[3][(w >> 24) & 0xff]++;
        c[4][(w >> 32) & 0xff]++;
        c[5][(w >> 40) & 0xff]++;
        c[6][(w >> 48) & 0xff]++;
        c[7][w >> 56]++;
    }
    for (; i < size; i++) c[0][src[i]]++;

    h->maxSymbol = 0;
    h->maxCount = 0;
    for (unsigned s = 0; s < SYMBOLS; s++) {
        uint32_t n = 0;
        for (unsigned t = 0; t < TABLES; t++) n += c[t][s];
        h->count[s] = n;
        if (n != 0) h->maxSymbol = s;
        if (n > h->maxCount) h->maxCount = n;
    }
}

}  // namespace fse
