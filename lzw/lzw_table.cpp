#include "lzw_table.h"

#include <cstring>

namespace lzw {

void resetLzwTable(LzwTable& table) {
    memset(table.pairs, 0xFF, sizeof table.pairs);          // LZW_NO_PAIR
    memset(table.hashSlots, 0xFF, sizeof table.hashSlots);  // LZW_EMPTY_SLOT
    for (int32_t k = 0; k < 256; k++) {
        table.hashSlots[findOrSlot(table, -1, k)] = uint16_t(k);
        table.pairs[k] = lzwPair(-1, k);
    }
    table.nextCode = LZW_FIRST;
}

}  // namespace lzw
