// Sizes fixed by the FSE 0.9.0 block format as this library uses it.
#pragma once

#include <cstdint>

constexpr unsigned FSE_MAX_SYMBOL_VALUE = 255;
constexpr unsigned FSE_SYMBOLS = FSE_MAX_SYMBOL_VALUE + 1;
constexpr unsigned FSE_DEFAULT_TABLE_LOG = 11;
constexpr unsigned FSE_MIN_TABLE_LOG = 5;
constexpr unsigned FSE_MAX_TABLE_LOG = 12;  // largest table log decoded
constexpr unsigned FSE_MAX_TABLE_SIZE = 1u << FSE_MAX_TABLE_LOG;
constexpr unsigned FSE_HEADER_TABLE_LOG_LIMIT = 15;  // largest the header reader accepts
