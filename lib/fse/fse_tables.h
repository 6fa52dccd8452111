// Coding tables derived from the normalised counts. Both directions place
// the symbols in the cells the same way; the decoder needs, per cell, the
// symbol and how to reach the next state, the encoder the inverse.
#pragma once

#include <cstdint>

#include "fse_normalize.h"

namespace fse {

// Symbol held by each of the 2^tl cells.
void spreadSymbols(uint8_t* cells, const Norm norm, unsigned maxSymbol, unsigned tableLog);

struct DecodeCell {
    uint16_t base;  // next state = base + the next nbBits bits
    uint8_t symbol;
    uint8_t nbBits;
    // 63 - nbBits: the fast decoder's shift, kept ready so that it is not
    // computed between the load of a cell and the next state.
    uint8_t readShift;
    uint8_t unused[3];
};

void buildDecodeTable(DecodeCell* table, const Norm norm, unsigned maxSymbol, unsigned tableLog);

struct EncodeSymbol {
    // Bits to write from state v: (v + deltaNbBits) >> 16.
    uint32_t deltaNbBits;
    // Next state: nextState[(v >> nb) + deltaFindState].
    int32_t deltaFindState;
};

struct EncodeTable {
    unsigned tableLog;
    uint16_t nextState[MAX_TABLE_SIZE];  // states 2^tl + cell, grouped by symbol
    EncodeSymbol symbol[SYMBOLS];
    uint16_t initialState[SYMBOLS];
};

void buildEncodeTable(EncodeTable* table, const Norm norm, unsigned maxSymbol, unsigned tableLog);

// State of the first cell of s: where a symbol coded without bits puts it.
inline uint32_t startState(const EncodeTable* t, unsigned s) { return t->initialState[s]; }

}  // namespace fse
