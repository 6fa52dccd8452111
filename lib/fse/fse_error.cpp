/*
 * Turns the library's FSE codes, and the size_t results of the FSE calls, into the coder's
 * messages.
 */
#include "fse_error.h"

#include "fse.h"

namespace fse {

const char* errorName(Code code) {
    static const char* const NAMES[MAX_ERROR_NUMBER + 1] = {
        "No error detected",
        "Error (generic)",
        "Destination buffer is too small",
        "Src size is incorrect",
        "Corrupted block detected",
        "tableLog requires too much memory : unsupported",
        "Unsupported max Symbol Value : too large",
        "Specified maxSymbolValue is too small",
        "workspace buffer is too small",
    };
    return ppmc::isFseCode(code) ? NAMES[errorNumber(code)] : NAMES[0];
}

}  // namespace fse

// A result is an error when it is one of the top MAX_ERROR_NUMBER values of size_t; on a 64-bit
// target that is 2^64 - 8 and up.
unsigned FSE_isError(size_t code) { return code > size_t(0) - (fse::MAX_ERROR_NUMBER + 1) ? 1u : 0u; }

const char* FSE_getErrorName(size_t code) {
    return fse::errorName(FSE_isError(code) ? fse::codeOfResult(code) : fse::Code::OK);
}
