// Every ppmc_status by its name less the PPMC_ prefix, in the public
// header's order, for the tables that name the statuses to other languages
// (the Python module's Status, the browser build's Status) and for the
// library's own check of its codes: PPMC_STATUS_NAMES(X) gives X(name) for
// each. A name the header lacks does not compile where X pastes the prefix
// back on; a status the list lacks fails the browser build's layout program
// and the Python module's tests. Kept out of the public header, whose enum
// stays plain to read.
#pragma once

#define PPMC_STATUS_NAMES(X)          \
    X(OK)                             \
    X(INVALID_ARGUMENT)               \
    X(OUT_OF_MEMORY)                  \
    X(OVER_LIMIT)                     \
    X(IMAGE_TOO_LARGE)                \
    X(NOT_A_CONTAINER)                \
    X(TRUNCATED_INPUT)                \
    X(DAMAGED_INPUT)                  \
    X(NOT_PPM)                        \
    X(PPM_UNSUPPORTED)                \
    X(PPM_TRUNCATED)                  \
    X(FSE_GENERIC)                    \
    X(FSE_DST_SIZE_TOO_SMALL)         \
    X(FSE_SRC_SIZE_WRONG)             \
    X(FSE_CORRUPTION_DETECTED)        \
    X(FSE_TABLE_LOG_TOO_LARGE)        \
    X(FSE_MAX_SYMBOL_VALUE_TOO_LARGE) \
    X(FSE_MAX_SYMBOL_VALUE_TOO_SMALL) \
    X(FSE_WORKSPACE_TOO_SMALL)
