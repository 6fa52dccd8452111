// Run flags of one fsecodec run and their bits in the container's flag byte.
#pragma once

#include <cstdint>

namespace fsecodec {

constexpr uint8_t FLAG_ASTRO = 0x01;  // astro colour transform and predictor
constexpr uint8_t FLAG_WIDE0 = 0x02;  // plane 0 stored with two bytes per sample
constexpr uint8_t FLAG_WIDE1 = 0x04;
constexpr uint8_t FLAG_WIDE2 = 0x08;

struct CodecFlags {
    bool astro;
    bool wide[3];
};

}  // namespace fsecodec
