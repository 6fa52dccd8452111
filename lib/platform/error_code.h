// The library's one set of failure codes. Every internal call that can fail
// returns a Code (a size it produces goes out through a parameter), and a
// caller tests it with isError; lib/api turns a Code into the public status
// in one place, where static_asserts tie the two lists together. The FSE
// coder's entry points turn it into their own size_t results in one place
// too (fse_error.h).
#pragma once

#include <cstdint>

namespace ppmc {

enum class Code : uint8_t {
    OK = 0,
    INVALID_ARGUMENT = 1,  // a null pointer, a zero size, a stride too small, ...
    OUT_OF_MEMORY = 2,
    OVER_LIMIT = 3,       // the output would pass the caller's limit
    IMAGE_TOO_LARGE = 4,  // the image cannot be held by its container or this machine
    NOT_A_CONTAINER = 5,  // the first byte names no CM container kind
    TRUNCATED_INPUT = 6,  // the input ends early
    DAMAGED_INPUT = 7,    // the input does not describe its content exactly
    NOT_PPM = 8,          // the file does not start with "P6" and a line feed
    PPM_UNSUPPORTED = 9,  // a number unreadable, a side of 0, a maximum value not 255
    PPM_TRUNCATED = 10,   // the pixels end before width x height x 3 bytes
    // Faults inside an FSE block, in the order of the FSE coder's error
    // numbers 1..8.
    FSE_GENERIC = 16,
    FSE_DST_SIZE_TOO_SMALL = 17,
    FSE_SRC_SIZE_WRONG = 18,
    FSE_CORRUPTION_DETECTED = 19,
    FSE_TABLE_LOG_TOO_LARGE = 20,
    FSE_MAX_SYMBOL_VALUE_TOO_LARGE = 21,
    FSE_MAX_SYMBOL_VALUE_TOO_SMALL = 22,
    FSE_WORKSPACE_TOO_SMALL = 23,
};

constexpr Code FIRST_FSE_CODE = Code::FSE_GENERIC;
constexpr Code LAST_FSE_CODE = Code::FSE_WORKSPACE_TOO_SMALL;

constexpr bool isError(Code code) { return code != Code::OK; }

constexpr bool isFseCode(Code code) { return code >= FIRST_FSE_CODE && code <= LAST_FSE_CODE; }

}  // namespace ppmc
