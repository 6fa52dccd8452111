#include "fse_tables.h"

#include <cstring>

#include "fse_bits.h"

namespace fse {

namespace {

// Cells owned by a symbol: a low-probability symbol (-1) still owns one.
inline uint32_t cellsOf(int16_t norm) { return norm == -1 ? 1u : static_cast<uint32_t>(norm); }

}  // namespace

// Low-probability symbols take the top cells, in increasing symbol order from
// the last cell down; the others are scattered by an odd stride (coprime with
// the power-of-two table size) that skips that area, so neighbouring cells
// tend to hold different symbols.
void spreadSymbols(uint8_t* cells, const Norm norm, unsigned maxSymbol, unsigned tableLog) {
    const uint32_t size = 1u << tableLog;
    const uint32_t mask = size - 1;
    const uint32_t step = (size >> 1) + (size >> 3) + 3;
    int32_t high = static_cast<int32_t>(size) - 1;

    for (unsigned s = 0; s <= maxSymbol; s++)
        if (norm[s] == -1) cells[high--] = static_cast<uint8_t>(s);

    uint32_t pos = 0;
    for (unsigned s = 0; s <= maxSymbol; s++) {
        for (int32_t i = 0; i < norm[s]; i++) {
            cells[pos] = static_cast<uint8_t>(s);
            do pos = (pos + step) & mask;
            while (static_cast<int32_t>(pos) > high);
        }
    }
}

// Cell u holding the k-th occurrence (counted from c_s) of its symbol leads
// to the states k << nbBits .. (k << nbBits) + 2^nbBits - 1, all within
// [2^tl, 2^(tl+1)).
void buildDecodeTable(DecodeCell* table, const Norm norm, unsigned maxSymbol, unsigned tableLog) {
    const uint32_t size = 1u << tableLog;
    uint8_t cells[MAX_TABLE_SIZE];
    spreadSymbols(cells, norm, maxSymbol, tableLog);

    uint32_t next[SYMBOLS];
    for (unsigned s = 0; s <= maxSymbol; s++) next[s] = cellsOf(norm[s]);

    for (uint32_t u = 0; u < size; u++) {
        const uint8_t s = cells[u];
        const uint32_t k = next[s]++;
        const uint32_t nb = tableLog - highBit(k);
        table[u].symbol = s;
        table[u].nbBits = static_cast<uint8_t>(nb);
        table[u].readShift = static_cast<uint8_t>(63 - nb);
        table[u].base = static_cast<uint16_t>((k << nb) - size);
    }
}

void buildEncodeTable(EncodeTable* table, const Norm norm, unsigned maxSymbol, unsigned tableLog) {
    const uint32_t size = 1u << tableLog;
    uint8_t cells[MAX_TABLE_SIZE];
    spreadSymbols(cells, norm, maxSymbol, tableLog);

    table->tableLog = tableLog;
    std::memset(table->symbol, 0, sizeof table->symbol);
    std::memset(table->initialState, 0, sizeof table->initialState);

    // The cells of each symbol, in increasing order, form one group of
    // nextState; group s starts at start[s].
    uint32_t start[SYMBOLS];
    uint32_t cumulative = 0;
    for (unsigned s = 0; s <= maxSymbol; s++) {
        start[s] = cumulative;
        cumulative += cellsOf(norm[s]);
    }
    uint32_t fill[SYMBOLS];
    std::memcpy(fill, start, sizeof(uint32_t) * (maxSymbol + 1));
    for (uint32_t u = 0; u < size; u++) table->nextState[fill[cells[u]]++] = static_cast<uint16_t>(size + u);

    // From state v a symbol with c cells writes nb bits, nb chosen so that
    // v >> nb lands in [c, 2c): k or k - 1 with k = tl - hb(c - 1) (k = tl for
    // c = 1). Adding deltaNbBits turns that choice into one shift.
    for (unsigned s = 0; s <= maxSymbol; s++) {
        if (norm[s] == 0) continue;
        const uint32_t c = cellsOf(norm[s]);
        const uint32_t k = c == 1 ? tableLog : tableLog - highBit(c - 1);
        table->symbol[s].deltaNbBits = (k << 16) - (c << k);
        table->symbol[s].deltaFindState = static_cast<int32_t>(start[s]) - static_cast<int32_t>(c);
        table->initialState[s] = table->nextState[start[s]];
    }
}

}  // namespace fse
