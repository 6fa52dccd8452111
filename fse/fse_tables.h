// Coding tables derived from the normalised counts. Both directions place
// the symbols in the cells the same way; the decoder needs, per cell, the
// symbol and how to reach the next state, the encoder the inverse.
#pragma once

#include <cstdint>

#include "fse_normalize.h"

// Symbol held by each of the 2^tl cells.
void fse_spread(uint8_t* cells, const FseNorm norm, unsigned max_symbol, unsigned table_log);

struct FseDecodeCell {
    uint16_t base;  // next state = base + the next nb_bits bits
    uint8_t symbol;
    uint8_t nb_bits;
    // 63 - nb_bits: the fast decoder's shift, kept ready so that it is not
    // computed between the load of a cell and the next state.
    uint8_t read_shift;
    uint8_t unused[3];
};

void fse_build_decode_table(FseDecodeCell* table, const FseNorm norm, unsigned max_symbol,
                            unsigned table_log);

struct FseEncodeSymbol {
    // Bits to write from state v: (v + delta_nb_bits) >> 16.
    uint32_t delta_nb_bits;
    // Next state: next_state[(v >> nb) + delta_find_state].
    int32_t delta_find_state;
};

struct FseEncodeTable {
    unsigned table_log;
    uint16_t next_state[FSE_MAX_TABLE_SIZE];  // states 2^tl + cell, grouped by symbol
    FseEncodeSymbol symbol[FSE_SYMBOLS];
    uint16_t initial_state[FSE_SYMBOLS];
};

void fse_build_encode_table(FseEncodeTable* table, const FseNorm norm, unsigned max_symbol,
                            unsigned table_log);

// State of the first cell of s: where a symbol coded without bits puts it.
inline uint32_t fse_initial_state(const FseEncodeTable* t, unsigned s) { return t->initial_state[s]; }
