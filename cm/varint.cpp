/*
 * Encodes and decodes 32-bit unsigned LEB128 fields on stdio streams.
 */
#include "varint.h"

namespace cm {

bool writeVarint(FILE* out, uint32_t value) {
    while (value >= 0x80) {
        if (putc(int((value & 0x7F) | 0x80), out) == EOF) return false;
        value >>= 7;
    }
    return putc(int(value), out) != EOF;
}

bool readVarint(FILE* in, uint32_t& value) {
    value = 0;
    for (uint32_t i = 0; i < VARINT_MAX_BYTES; i++) {
        const int byte = getc(in);
        if (byte == EOF) return false;
        // At i = 4 the shift is 28, so only four of that byte's seven bits fit into value.
        value |= uint32_t(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

}  // namespace cm
