// What the library hands out, turned into Python objects: the memory is the
// library's until ppmc_free, so it is owned here from the moment a call
// returns.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>

#include "ppmcodecs/ppmcodecs.h"

namespace python {

namespace py = pybind11;

struct LibraryFree {
    void operator()(uint8_t* memory) const { ppmc_free(memory); }
};
using LibraryBytes = std::unique_ptr<uint8_t, LibraryFree>;

// Takes ownership of an output buffer and copies it into a bytes object.
py::bytes takeBytes(uint8_t* out, size_t size);

// Takes ownership of decoded content: an image becomes a C-contiguous
// (height, width, 3) uint8 array over the library's own buffer (no copy),
// restored bytes become bytes.
py::object takeContent(ppmc_content& content);

// Takes ownership of what a failed CM decoding of a container of `kind`
// left (data may be nullptr) and raises the status. A data container
// damaged midway keeps the bytes restored before the damage (cmdec writes
// them); they become the exception's `partial`.
[[noreturn]] void raiseWithPartial(ppmc_status status, ppmc_kind kind, uint8_t* data, size_t size);

}  // namespace python
