#include "fse_error.h"
#include "fse.h"

unsigned FSE_isError(size_t code) {
    return code > static_cast<size_t>(0) - (fse::MAX_ERROR_CODE + 1) ? 1u : 0u;
}

const char* FSE_getErrorName(size_t code) {
    static const char* const NAMES[fse::MAX_ERROR_CODE + 1] = {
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
    if (!FSE_isError(code)) return NAMES[0];
    return NAMES[static_cast<size_t>(0) - code];
}
