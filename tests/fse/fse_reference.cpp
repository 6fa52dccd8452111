#include "fse_reference.h"

#include "fse.h"
#include "fse_error.h"
#include "fse_header.h"
#include "fse_tables.h"

namespace {

unsigned cells_of(int16_t norm) { return norm == -1 ? 1u : static_cast<unsigned>(norm); }

void append_bits(std::vector<bool>& bits, uint32_t value, unsigned nb) {
    for (unsigned i = 0; i < nb; i++) bits.push_back((value >> i) & 1);
}

}  // namespace

Bytes reference_stream(const uint8_t* src, size_t n, const FseNorm norm, unsigned max_symbol,
                       unsigned table_log) {
    const uint32_t size = 1u << table_log;
    uint8_t cells[FSE_MAX_TABLE_SIZE];
    fse_spread(cells, norm, max_symbol, table_log);
    std::vector<std::vector<uint32_t>> cells_of_symbol(256);
    for (uint32_t u = 0; u < size; u++) cells_of_symbol[cells[u]].push_back(u);

    auto encode = [&](uint32_t& v, uint8_t s, std::vector<bool>& bits) {
        const uint32_t c = cells_of(norm[s]);
        unsigned nb = 0;
        while ((v >> nb) >= 2 * c) nb++;  // first nb with v >> nb in [c, 2c)
        append_bits(bits, v, nb);
        v = size + cells_of_symbol[s][(v >> nb) - c];
    };

    std::vector<bool> bits;
    uint32_t a, b;
    if (n & 1) {
        a = size + cells_of_symbol[src[n - 1]][0];
        b = size + cells_of_symbol[src[n - 2]][0];
    } else {
        b = size + cells_of_symbol[src[n - 1]][0];
        a = size + cells_of_symbol[src[n - 2]][0];
    }
    for (size_t i = n - 2; i-- > 0;) encode((i & 1) ? b : a, src[i], bits);
    append_bits(bits, b - size, table_log);
    append_bits(bits, a - size, table_log);
    bits.push_back(true);

    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i]) out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return out;
}

size_t reference_decompress(uint8_t* dst, size_t capacity, const uint8_t* block, size_t size) {
    FseHeader h;
    const size_t parsed = fse_read_header(&h, block, size);
    if (FSE_isError(parsed)) return parsed;
    if (h.table_log > FSE_MAX_TABLE_LOG) return fse_error(FSE_ERR_TABLE_LOG_TOO_LARGE);
    FseDecodeCell table[FSE_MAX_TABLE_SIZE];
    fse_build_decode_table(table, h.norm, h.max_symbol, h.table_log);

    const size_t length = size - h.length;
    const uint8_t* stream = block + h.length;
    if (length == 0) return fse_error(FSE_ERR_SRC_SIZE_WRONG);
    const uint8_t last = stream[length - 1];
    if (last == 0) return fse_error(length >= 8 ? FSE_ERR_GENERIC : FSE_ERR_CORRUPTION_DETECTED);

    int64_t top = 7;
    while (!((last >> top) & 1)) top--;
    int64_t p = 8 * static_cast<int64_t>(length - 1) + top;
    // The top k unread bits, most significant first; 0 when fewer remain.
    auto read = [&](unsigned k) {
        uint32_t v = 0;
        if (p >= static_cast<int64_t>(k))
            for (unsigned i = 0; i < k; i++) {
                const int64_t bit = p - k + i;
                v |= static_cast<uint32_t>((stream[bit / 8] >> (bit % 8)) & 1) << i;
            }
        p -= k;
        return v;
    };

    uint32_t state[2];
    state[0] = read(h.table_log);
    state[1] = read(h.table_log);
    size_t n = 0;
    for (unsigned who = 0;; who ^= 1) {
        if (n == capacity) return fse_error(FSE_ERR_DST_SIZE_TOO_SMALL);
        const FseDecodeCell e = table[state[who]];
        dst[n++] = e.symbol;
        state[who] = e.base + read(e.nb_bits);
        if (p < 0) {
            if (n == capacity) return fse_error(FSE_ERR_DST_SIZE_TOO_SMALL);
            dst[n++] = table[state[who ^ 1]].symbol;
            return n;
        }
    }
}
