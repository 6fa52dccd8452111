// The library's internal codes against the public statuses: each code maps
// to the status of the same meaning and back, and every status has its text
// and its damage verdict; the values in the gaps of the list are unknown.
#include <gtest/gtest.h>

#include "error_code.h"
#include "ppmcodecs/ppmcodecs.h"
#include "status.h"

namespace {

using ppmc::Code;

// Each row pairs an internal code with its public status, the exact text ppmc_status_text returns
// and whether ppmc_status_is_damage reports damage. Damage is true for the container and FSE
// failures and false for argument, memory, limit, size and PPM header faults.
TEST(Status, EachCodeMapsToItsStatus) {
    const struct {
        Code code;
        ppmc_status status;
        const char* text;
        bool damage;
    } cases[] = {
        {Code::OK, PPMC_OK, "no error", false},
        {Code::INVALID_ARGUMENT, PPMC_INVALID_ARGUMENT, "invalid argument", false},
        {Code::OUT_OF_MEMORY, PPMC_OUT_OF_MEMORY, "out of memory", false},
        {Code::OVER_LIMIT, PPMC_OVER_LIMIT, "output over the caller's limit", false},
        {Code::IMAGE_TOO_LARGE, PPMC_IMAGE_TOO_LARGE, "image too large", false},
        {Code::NOT_A_CONTAINER, PPMC_NOT_A_CONTAINER, "not a container", true},
        {Code::TRUNCATED_INPUT, PPMC_TRUNCATED_INPUT, "input is truncated", true},
        {Code::DAMAGED_INPUT, PPMC_DAMAGED_INPUT, "input is damaged", true},
        {Code::NOT_PPM, PPMC_NOT_PPM, "not a binary PPM: the file does not start with \"P6\" and a line feed",
         false},
        {Code::PPM_UNSUPPORTED, PPMC_PPM_UNSUPPORTED,
         "PPM header unreadable, a side of 0, or a maximum value other than 255", false},
        {Code::PPM_TRUNCATED, PPMC_PPM_TRUNCATED, "PPM pixels end before width x height x 3 bytes", false},
        {Code::FSE_GENERIC, PPMC_FSE_GENERIC, "Error (generic)", true},
        {Code::FSE_DST_SIZE_TOO_SMALL, PPMC_FSE_DST_SIZE_TOO_SMALL, "Destination buffer is too small", true},
        {Code::FSE_SRC_SIZE_WRONG, PPMC_FSE_SRC_SIZE_WRONG, "Src size is incorrect", true},
        {Code::FSE_CORRUPTION_DETECTED, PPMC_FSE_CORRUPTION_DETECTED, "Corrupted block detected", true},
        {Code::FSE_TABLE_LOG_TOO_LARGE, PPMC_FSE_TABLE_LOG_TOO_LARGE,
         "tableLog requires too much memory : unsupported", true},
        {Code::FSE_MAX_SYMBOL_VALUE_TOO_LARGE, PPMC_FSE_MAX_SYMBOL_VALUE_TOO_LARGE,
         "Unsupported max Symbol Value : too large", true},
        {Code::FSE_MAX_SYMBOL_VALUE_TOO_SMALL, PPMC_FSE_MAX_SYMBOL_VALUE_TOO_SMALL,
         "Specified maxSymbolValue is too small", true},
        {Code::FSE_WORKSPACE_TOO_SMALL, PPMC_FSE_WORKSPACE_TOO_SMALL, "workspace buffer is too small", true},
    };
    // Checking both directions catches a code mapped to the wrong status and two codes sharing one
    // status. isError must be false only for OK.
    for (const auto& c : cases) {
        EXPECT_EQ(lib::statusOf(c.code), c.status) << c.text;
        EXPECT_EQ(lib::codeOf(c.status), c.code) << c.text;
        EXPECT_EQ(ppmc::isError(c.code), c.status != PPMC_OK) << c.text;
        // EXPECT_STREQ compares contents, so every quote, colon and space of the text must match.
        EXPECT_STREQ(ppmc_status_text(c.status), c.text);
        EXPECT_EQ(ppmc_status_is_damage(c.status) != 0, c.damage) << c.text;
    }
}

// The casts build values that no row above names. Their text must fall back to "unknown status"
// and their damage verdict to false, rather than taking a neighbouring entry's.
TEST(Status, UnknownValuesAreNeitherTextNorDamage) {
    for (int value : {11, 15, 24, 31}) {
        const ppmc_status status = ppmc_status(value);
        EXPECT_STREQ(ppmc_status_text(status), "unknown status") << value;
        EXPECT_FALSE(ppmc_status_is_damage(status)) << value;
    }
}

}  // namespace
