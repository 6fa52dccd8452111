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

}  // namespace python
