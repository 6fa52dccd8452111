// The one mapping from the library's internal codes to the public statuses.
// The two lists hold the same numbers, so the mapping is a conversion; the
// static_asserts below keep them in step when either list changes.
#pragma once

#include "error_code.h"
#include "ppmcodecs/ppmcodecs.h"

namespace lib {

constexpr ppmc_status statusOf(ppmc::Code code) { return ppmc_status(code); }
constexpr ppmc::Code codeOf(ppmc_status status) { return ppmc::Code(status); }

// Every code once, beside the status it stands for.
constexpr bool maps(ppmc::Code code, ppmc_status status) {
    return int(code) == int(status) && statusOf(code) == status && codeOf(status) == code;
}
static_assert(maps(ppmc::Code::OK, PPMC_OK));
static_assert(maps(ppmc::Code::INVALID_ARGUMENT, PPMC_INVALID_ARGUMENT));
static_assert(maps(ppmc::Code::OUT_OF_MEMORY, PPMC_OUT_OF_MEMORY));
static_assert(maps(ppmc::Code::OVER_LIMIT, PPMC_OVER_LIMIT));
static_assert(maps(ppmc::Code::IMAGE_TOO_LARGE, PPMC_IMAGE_TOO_LARGE));
static_assert(maps(ppmc::Code::NOT_A_CONTAINER, PPMC_NOT_A_CONTAINER));
static_assert(maps(ppmc::Code::TRUNCATED_INPUT, PPMC_TRUNCATED_INPUT));
static_assert(maps(ppmc::Code::DAMAGED_INPUT, PPMC_DAMAGED_INPUT));
static_assert(maps(ppmc::Code::NOT_PPM, PPMC_NOT_PPM));
static_assert(maps(ppmc::Code::PPM_UNSUPPORTED, PPMC_PPM_UNSUPPORTED));
static_assert(maps(ppmc::Code::PPM_TRUNCATED, PPMC_PPM_TRUNCATED));
static_assert(maps(ppmc::Code::FSE_GENERIC, PPMC_FSE_GENERIC));
static_assert(maps(ppmc::Code::FSE_DST_SIZE_TOO_SMALL, PPMC_FSE_DST_SIZE_TOO_SMALL));
static_assert(maps(ppmc::Code::FSE_SRC_SIZE_WRONG, PPMC_FSE_SRC_SIZE_WRONG));
static_assert(maps(ppmc::Code::FSE_CORRUPTION_DETECTED, PPMC_FSE_CORRUPTION_DETECTED));
static_assert(maps(ppmc::Code::FSE_TABLE_LOG_TOO_LARGE, PPMC_FSE_TABLE_LOG_TOO_LARGE));
static_assert(maps(ppmc::Code::FSE_MAX_SYMBOL_VALUE_TOO_LARGE, PPMC_FSE_MAX_SYMBOL_VALUE_TOO_LARGE));
static_assert(maps(ppmc::Code::FSE_MAX_SYMBOL_VALUE_TOO_SMALL, PPMC_FSE_MAX_SYMBOL_VALUE_TOO_SMALL));
static_assert(maps(ppmc::Code::FSE_WORKSPACE_TOO_SMALL, PPMC_FSE_WORKSPACE_TOO_SMALL));
static_assert(ppmc::FIRST_FSE_CODE == codeOf(PPMC_FSE_GENERIC) &&
              ppmc::LAST_FSE_CODE == codeOf(PPMC_FSE_WORKSPACE_TOO_SMALL));

}  // namespace lib
