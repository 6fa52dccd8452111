// Statuses and their texts. Damage inside an FSE block keeps the FSE coder's
// own name for it, so a program reports exactly what it reported when the
// coder's error code reached it directly.
#include "status.h"
#include "fse_error.h"
#include "ppmcodecs/ppmcodecs.h"

// Returns a static string, never null. The FSE statuses all share one branch that asks the FSE
// coder for its own name.
extern "C" const char* ppmc_status_text(ppmc_status status) {
    switch (status) {
        case PPMC_OK:
            return "no error";
        case PPMC_INVALID_ARGUMENT:
            return "invalid argument";
        case PPMC_OUT_OF_MEMORY:
            return "out of memory";
        case PPMC_OVER_LIMIT:
            return "output over the caller's limit";
        case PPMC_IMAGE_TOO_LARGE:
            return "image too large";
        case PPMC_NOT_A_CONTAINER:
            return "not a container";
        case PPMC_TRUNCATED_INPUT:
            return "input is truncated";
        case PPMC_DAMAGED_INPUT:
            return "input is damaged";
        case PPMC_NOT_PPM:
            return "not a binary PPM: the file does not start with \"P6\" and a line feed";
        case PPMC_PPM_UNSUPPORTED:
            return "PPM header unreadable, a side of 0, or a maximum value other than 255";
        case PPMC_PPM_TRUNCATED:
            return "PPM pixels end before width x height x 3 bytes";
        case PPMC_FSE_GENERIC:
        case PPMC_FSE_DST_SIZE_TOO_SMALL:
        case PPMC_FSE_SRC_SIZE_WRONG:
        case PPMC_FSE_CORRUPTION_DETECTED:
        case PPMC_FSE_TABLE_LOG_TOO_LARGE:
        case PPMC_FSE_MAX_SYMBOL_VALUE_TOO_LARGE:
        case PPMC_FSE_MAX_SYMBOL_VALUE_TOO_SMALL:
        case PPMC_FSE_WORKSPACE_TOO_SMALL:
            // codeOf gives the internal code with the same number, which is the code
            // fse::errorName expects.
            return fse::errorName(lib::codeOf(status));
    }
    // Reached by any value outside the enum, because the switch has no default.
    return "unknown status";
}

// Damage covers the three container statuses and the whole FSE range. The range test relies on the
// FSE statuses being contiguous from FSE_GENERIC to FSE_WORKSPACE_TOO_SMALL. OVER_LIMIT,
// IMAGE_TOO_LARGE and the PPM statuses return 0.
extern "C" int ppmc_status_is_damage(ppmc_status status) {
    return status == PPMC_NOT_A_CONTAINER || status == PPMC_TRUNCATED_INPUT || status == PPMC_DAMAGED_INPUT ||
           (status >= PPMC_FSE_GENERIC && status <= PPMC_FSE_WORKSPACE_TOO_SMALL);
}
