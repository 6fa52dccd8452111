// Error results of the FSE calls: the value 2^64 - k for a small code k.
#pragma once

#include <cstddef>

enum FseErrorCode : unsigned {
    FSE_ERR_GENERIC = 1,
    FSE_ERR_DST_SIZE_TOO_SMALL = 2,
    FSE_ERR_SRC_SIZE_WRONG = 3,
    FSE_ERR_CORRUPTION_DETECTED = 4,
    FSE_ERR_TABLE_LOG_TOO_LARGE = 5,
    FSE_ERR_MAX_SYMBOL_VALUE_TOO_LARGE = 6,
    FSE_ERR_MAX_SYMBOL_VALUE_TOO_SMALL = 7,
    FSE_ERR_WORKSPACE_TOO_SMALL = 8,
};

constexpr unsigned FSE_ERR_MAX_CODE = 8;

inline constexpr size_t fse_error(FseErrorCode code) { return static_cast<size_t>(0) - code; }
