// Sizes fixed by the FSE 0.9.0 block format as this coder uses it.
#pragma once

#include <cstdint>

namespace fse {

constexpr unsigned MAX_SYMBOL_VALUE = 255;
constexpr unsigned SYMBOLS = MAX_SYMBOL_VALUE + 1;
constexpr unsigned DEFAULT_TABLE_LOG = 11;
constexpr unsigned MIN_TABLE_LOG = 5;
constexpr unsigned MAX_TABLE_LOG = 12;  // largest table log decoded
constexpr unsigned MAX_TABLE_SIZE = 1u << MAX_TABLE_LOG;
constexpr unsigned HEADER_TABLE_LOG_LIMIT = 15;  // largest the header reader accepts

}  // namespace fse
