#include "codec_error.h"

namespace python {

void raiseStatus(ppmc_status status, py::object partial) {
    // The class is defined in Python (ppmcodecs/_errors.py), where it can be
    // pickled with its status and documented like the rest of the package.
    py::object codecError = py::module_::import("ppmcodecs._errors").attr("CodecError");
    py::object error = codecError(ppmc_status_text(status), int(status), partial);
    PyErr_SetObject(codecError.ptr(), error.ptr());
    throw py::error_already_set();
}

namespace {

struct StatusName {
    const char* name;
    ppmc_status value;
};

// Each entry names a constant of ppmc_status, so a name the header lacks does
// not compile and every value is the header's.
#define STATUS_NAME(name) \
    StatusName { #name, PPMC_##name }
constexpr StatusName STATUS_NAMES[] = {
    STATUS_NAME(OK),
    STATUS_NAME(INVALID_ARGUMENT),
    STATUS_NAME(OUT_OF_MEMORY),
    STATUS_NAME(OVER_LIMIT),
    STATUS_NAME(IMAGE_TOO_LARGE),
    STATUS_NAME(NOT_A_CONTAINER),
    STATUS_NAME(TRUNCATED_INPUT),
    STATUS_NAME(DAMAGED_INPUT),
    STATUS_NAME(NOT_PPM),
    STATUS_NAME(PPM_UNSUPPORTED),
    STATUS_NAME(PPM_TRUNCATED),
    STATUS_NAME(FSE_GENERIC),
    STATUS_NAME(FSE_DST_SIZE_TOO_SMALL),
    STATUS_NAME(FSE_SRC_SIZE_WRONG),
    STATUS_NAME(FSE_CORRUPTION_DETECTED),
    STATUS_NAME(FSE_TABLE_LOG_TOO_LARGE),
    STATUS_NAME(FSE_MAX_SYMBOL_VALUE_TOO_LARGE),
    STATUS_NAME(FSE_MAX_SYMBOL_VALUE_TOO_SMALL),
    STATUS_NAME(FSE_WORKSPACE_TOO_SMALL),
};
#undef STATUS_NAME

}  // namespace

py::list statusList() {
    py::list statuses;
    for (const StatusName& status : STATUS_NAMES)
        statuses.append(py::make_tuple(status.name, int(status.value)));
    return statuses;
}

}  // namespace python
