#include "codec_error.h"

#include "status_names.h"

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

// Every status of the library's list, with the header's value.
#define STATUS_NAME(name) StatusName{#name, PPMC_##name},
constexpr StatusName STATUS_NAMES[] = {PPMC_STATUS_NAMES(STATUS_NAME)};
#undef STATUS_NAME

}  // namespace

py::list statusList() {
    py::list statuses;
    for (const StatusName& status : STATUS_NAMES)
        statuses.append(py::make_tuple(status.name, int(status.value)));
    return statuses;
}

}  // namespace python
