#include "varint.h"

namespace cm {

namespace {

constexpr uint8_t LAST_BYTE_MAX = 0x0F;

}  // namespace

size_t writeVarint(uint8_t* out, uint32_t value) {
    size_t count = 0;
    while (value >= 0x80) {
        out[count++] = uint8_t((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[count++] = uint8_t(value);
    return count;
}

ppmc::Code readVarint(const uint8_t* bytes, size_t size, size_t& pos, uint32_t& value) {
    value = 0;
    for (uint32_t i = 0; i < VARINT_MAX_BYTES; i++) {
        if (pos == size) return ppmc::Code::TRUNCATED_INPUT;
        const uint8_t byte = bytes[pos++];
        value |= uint32_t(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) != 0) continue;
        // The fifth byte carries bits 28 to 34; only the first four fit.
        const bool fits = i < VARINT_MAX_BYTES - 1 || byte <= LAST_BYTE_MAX;
        return fits ? ppmc::Code::OK : ppmc::Code::DAMAGED_INPUT;
    }
    return ppmc::Code::DAMAGED_INPUT;
}

}  // namespace cm
