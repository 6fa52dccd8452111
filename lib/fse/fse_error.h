// The results of the four FSE calls: a size, or for a failure the value
// 0 - k in size_t's own width (2^64 - k on 64-bit targets, 2^32 - k on
// wasm32) for the coder's error number k, 1..8. Behind those calls the coder
// returns the library's codes (error_code.h); this is the one place that turns
// them into such results and back.
#pragma once

#include <cstddef>

#include "error_code.h"

namespace fse {

using ppmc::Code;
using ppmc::isError;

constexpr unsigned MAX_ERROR_NUMBER = 8;
static_assert(unsigned(ppmc::LAST_FSE_CODE) - unsigned(ppmc::FIRST_FSE_CODE) + 1 == MAX_ERROR_NUMBER,
              "one library code for each of the FSE coder's error numbers");

// k for one of the FSE codes.
constexpr unsigned errorNumber(Code code) { return unsigned(code) - unsigned(ppmc::FIRST_FSE_CODE) + 1; }
static_assert(errorNumber(Code::FSE_GENERIC) == 1 && errorNumber(Code::FSE_DST_SIZE_TOO_SMALL) == 2 &&
              errorNumber(Code::FSE_SRC_SIZE_WRONG) == 3 && errorNumber(Code::FSE_CORRUPTION_DETECTED) == 4 &&
              errorNumber(Code::FSE_TABLE_LOG_TOO_LARGE) == 5 &&
              errorNumber(Code::FSE_MAX_SYMBOL_VALUE_TOO_LARGE) == 6 &&
              errorNumber(Code::FSE_MAX_SYMBOL_VALUE_TOO_SMALL) == 7 &&
              errorNumber(Code::FSE_WORKSPACE_TOO_SMALL) == 8);

// The result standing for one of the FSE codes.
constexpr size_t errorResult(Code code) { return size_t(0) - errorNumber(code); }

// The code an error result stands for (FSE_isError must hold).
constexpr Code codeOfResult(size_t result) {
    return Code(unsigned(ppmc::FIRST_FSE_CODE) - 1 + unsigned(size_t(0) - result));
}

// What an FSE call returns for a code and, when it is OK, the size.
constexpr size_t resultOf(Code code, size_t size) { return isError(code) ? errorResult(code) : size; }

// The FSE coder's message for one of its codes ("No error detected" for any
// other).
const char* errorName(Code code);

}  // namespace fse
