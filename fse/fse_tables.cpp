#include "fse_tables.h"

#include <cstring>

#include "fse_bits.h"

namespace {

// Cells owned by a symbol: a low-probability symbol (-1) still owns one.
inline uint32_t cells_of(int16_t norm) { return norm == -1 ? 1u : static_cast<uint32_t>(norm); }

}  // namespace

// Low-probability symbols take the top cells, in increasing symbol order from
// the last cell down; the others are scattered by an odd stride (coprime with
// the power-of-two table size) that skips that area, so neighbouring cells
// tend to hold different symbols.
void fse_spread(uint8_t* cells, const FseNorm norm, unsigned max_symbol, unsigned table_log) {
    const uint32_t size = 1u << table_log;
    const uint32_t mask = size - 1;
    const uint32_t step = (size >> 1) + (size >> 3) + 3;
    int32_t high = static_cast<int32_t>(size) - 1;

    for (unsigned s = 0; s <= max_symbol; s++)
        if (norm[s] == -1) cells[high--] = static_cast<uint8_t>(s);

    uint32_t pos = 0;
    for (unsigned s = 0; s <= max_symbol; s++) {
        for (int32_t i = 0; i < norm[s]; i++) {
            cells[pos] = static_cast<uint8_t>(s);
            do pos = (pos + step) & mask;
            while (static_cast<int32_t>(pos) > high);
        }
    }
}

// Cell u holding the k-th occurrence (counted from c_s) of its symbol leads
// to the states k << nb_bits .. (k << nb_bits) + 2^nb_bits - 1, all within
// [2^tl, 2^(tl+1)).
void fse_build_decode_table(FseDecodeCell* table, const FseNorm norm, unsigned max_symbol,
                            unsigned table_log) {
    const uint32_t size = 1u << table_log;
    uint8_t cells[FSE_MAX_TABLE_SIZE];
    fse_spread(cells, norm, max_symbol, table_log);

    uint32_t next[FSE_SYMBOLS];
    for (unsigned s = 0; s <= max_symbol; s++) next[s] = cells_of(norm[s]);

    for (uint32_t u = 0; u < size; u++) {
        const uint8_t s = cells[u];
        const uint32_t k = next[s]++;
        const uint32_t nb = table_log - fse_highbit(k);
        table[u].symbol = s;
        table[u].nb_bits = static_cast<uint8_t>(nb);
        table[u].read_shift = static_cast<uint8_t>(63 - nb);
        table[u].base = static_cast<uint16_t>((k << nb) - size);
    }
}

void fse_build_encode_table(FseEncodeTable* table, const FseNorm norm, unsigned max_symbol,
                            unsigned table_log) {
    const uint32_t size = 1u << table_log;
    uint8_t cells[FSE_MAX_TABLE_SIZE];
    fse_spread(cells, norm, max_symbol, table_log);

    table->table_log = table_log;
    std::memset(table->symbol, 0, sizeof table->symbol);
    std::memset(table->initial_state, 0, sizeof table->initial_state);

    // The cells of each symbol, in increasing order, form one group of
    // next_state; group s starts at start[s].
    uint32_t start[FSE_SYMBOLS];
    uint32_t cumulative = 0;
    for (unsigned s = 0; s <= max_symbol; s++) {
        start[s] = cumulative;
        cumulative += cells_of(norm[s]);
    }
    uint32_t fill[FSE_SYMBOLS];
    std::memcpy(fill, start, sizeof(uint32_t) * (max_symbol + 1));
    for (uint32_t u = 0; u < size; u++) table->next_state[fill[cells[u]]++] = static_cast<uint16_t>(size + u);

    // From state v a symbol with c cells writes nb bits, nb chosen so that
    // v >> nb lands in [c, 2c): k or k - 1 with k = tl - hb(c - 1) (k = tl for
    // c = 1). Adding delta_nb_bits turns that choice into one shift.
    for (unsigned s = 0; s <= max_symbol; s++) {
        if (norm[s] == 0) continue;
        const uint32_t c = cells_of(norm[s]);
        const uint32_t k = c == 1 ? table_log : table_log - fse_highbit(c - 1);
        table->symbol[s].delta_nb_bits = (k << 16) - (c << k);
        table->symbol[s].delta_find_state = static_cast<int32_t>(start[s]) - static_cast<int32_t>(c);
        table->initial_state[s] = table->next_state[start[s]];
    }
}
