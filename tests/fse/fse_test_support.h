// Helpers shared by the FSE tests: fixtures, a seeded generator and inputs
// shaped like the data the coder meets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

constexpr size_t FSE_CAPACITY = 120000;
constexpr size_t BIG_PIECE = 60000;

inline std::string vectorPath(const std::string& name) {
    return std::string(TEST_DATA_DIR) + "/fse-vectors/" + name;
}

struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

enum class Shape { SMALL_ALPHABET, GEOMETRIC, DOMINANT, ALL_VALUES, UNIFORM, TWO_LEVEL };

// Inputs of the kinds the coder is used on: residual planes are geometric
// around 0, flat areas give one dominant value, noise gives near-uniform.
inline Bytes makeInput(Rng& rng, Shape shape, size_t n) {
    Bytes d(n);
    const uint32_t alphabet = 2 + rng.below(6);
    const uint32_t stop = 5 + rng.below(60);  // per-mille chance to stop the geometric walk
    const uint8_t base = static_cast<uint8_t>(rng.below(256));
    for (size_t i = 0; i < n; i++) {
        uint32_t v = 0;
        switch (shape) {
            case Shape::SMALL_ALPHABET:
                v = base + rng.below(alphabet);
                break;
            case Shape::GEOMETRIC:
                while (v < 255 && rng.below(100) >= stop / 10 + 1) v++;
                break;
            case Shape::DOMINANT:
                v = rng.below(100) < 97 ? base : base + 1 + rng.below(alphabet);
                break;
            case Shape::ALL_VALUES:
                v = rng.below(8) == 0 ? rng.below(256) : rng.below(4);
                break;
            case Shape::UNIFORM:
                v = rng.below(256);
                break;
            case Shape::TWO_LEVEL:
                v = rng.below(3) ? rng.below(8) : 8 + rng.below(24);
                break;
        }
        d[i] = static_cast<uint8_t>(v);
    }
    return d;
}
