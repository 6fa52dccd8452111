// Error results of the FSE calls: the value 2^64 - k for a small code k.
#pragma once

#include <cstddef>

namespace fse {

enum class ErrorCode : unsigned {
    GENERIC = 1,
    DST_SIZE_TOO_SMALL = 2,
    SRC_SIZE_WRONG = 3,
    CORRUPTION_DETECTED = 4,
    TABLE_LOG_TOO_LARGE = 5,
    MAX_SYMBOL_VALUE_TOO_LARGE = 6,
    MAX_SYMBOL_VALUE_TOO_SMALL = 7,
    WORKSPACE_TOO_SMALL = 8,
};

constexpr unsigned MAX_ERROR_CODE = 8;

inline constexpr size_t errorResult(ErrorCode code) {
    return static_cast<size_t>(0) - static_cast<unsigned>(code);
}

}  // namespace fse
