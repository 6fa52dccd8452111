// Failures of the library reach Python as ppmcodecs.CodecError, a ValueError
// that carries the library's text for the status and the status itself.
#pragma once

#include <pybind11/pybind11.h>

#include "ppmcodecs/ppmcodecs.h"

namespace python {

namespace py = pybind11;

// Sets CodecError(ppmc_status_text(status), status) as the pending Python
// exception and throws so that pybind11 hands it on. partial, when not None,
// becomes the exception's `partial` attribute: the bytes restored before the
// damage was found.
[[noreturn]] void raiseStatus(ppmc_status status, py::object partial = py::none());

// The library's statuses as (name, value) pairs, the name without its PPMC_
// prefix; ppmcodecs.Status is made from them, so that its values come from
// the header when the module is compiled.
py::list statusList();

inline void check(ppmc_status status) {
    if (status != PPMC_OK) raiseStatus(status);
}

}  // namespace python
