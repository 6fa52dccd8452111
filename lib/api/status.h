// The one mapping from the library's internal codes to the public statuses.
// The two lists hold the same numbers, so the mapping is a conversion; the
// static_asserts below keep them in step when either list changes.
#pragma once

#include "error_code.h"
#include "ppmcodecs/ppmcodecs.h"
#include "status_names.h"

namespace lib {

constexpr ppmc_status statusOf(ppmc::Code code) { return ppmc_status(code); }
constexpr ppmc::Code codeOf(ppmc_status status) { return ppmc::Code(status); }

// Every code once, beside the status it stands for.
constexpr bool maps(ppmc::Code code, ppmc_status status) {
    return int(code) == int(status) && statusOf(code) == status && codeOf(status) == code;
}
#define PPMC_STATUS_MAPS(name) static_assert(maps(ppmc::Code::name, PPMC_##name));
PPMC_STATUS_NAMES(PPMC_STATUS_MAPS)
#undef PPMC_STATUS_MAPS
static_assert(ppmc::FIRST_FSE_CODE == codeOf(PPMC_FSE_GENERIC) &&
              ppmc::LAST_FSE_CODE == codeOf(PPMC_FSE_WORKSPACE_TOO_SMALL));

}  // namespace lib
