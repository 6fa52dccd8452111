// Small bit helpers shared by the encoder, the decoder and the table builders.
#pragma once

#include <cstdint>
#include <cstring>

namespace fse {

// Index of the highest set bit; x must be nonzero.
inline unsigned highBit(uint32_t x) { return 31u - static_cast<unsigned>(__builtin_clz(x)); }

inline uint32_t loadLe32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;  // x86-64 is little-endian
}

inline uint64_t loadLe64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLe64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace fse
