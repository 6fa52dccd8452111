// The CM codec takes about a second per megabyte, so its calls run through
// the stepwise C API: each step codes a few rows with the GIL released, and
// between steps the thread takes the GIL back only to report progress and to
// let Python handle signals. Ctrl-C thus stops a long call within a step, and
// a progress callback that raises cancels it; either way the coder is freed
// and the exception propagates.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "arguments.h"

namespace python {

namespace py = pybind11;

// Raises TypeError unless progress is None or callable.
void checkProgress(py::handle progress);

// The image container of the pixels (rows `stride` bytes apart), calling
// progress(done, total) with the rows coded after each step; the banded
// container when bands says so, its bands coded on `threads`.
py::bytes encodeImageInSteps(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height,
                             BandChoice bands, unsigned threads, py::handle progress);

// What cmenc writes for a file holding these bytes: an accepted PPM image
// coded in steps as above, anything else as the data kind in one call. With
// writable (the same bytes, which the caller holds locked), the coder works
// on them in place instead of on a copy and restores them before returning.
py::bytes encodeFileInSteps(const uint8_t* file, size_t size, uint8_t* writable, BandChoice bands,
                            unsigned threads, py::handle progress);

enum class DecodedForm : uint8_t {
    CONTENT,  // an image as an array, restored bytes as bytes
    FILE      // the bytes of the file cmdec writes
};

// Decodes any CM container; an image is decoded in steps with progress as
// above (a banded one on `threads`), data in one call.
py::object decodeInSteps(const ByteView& container, uint64_t maxPixels, uint64_t maxBytes, unsigned threads,
                         py::handle progress, DecodedForm form);

// Rows [first, first + count) of an image container as an array, in one
// call with the GIL released: of a banded container only the bands that
// hold them are decoded.
py::object decodeRows(const ByteView& container, RowChoice rows, uint64_t maxPixels, uint64_t maxBytes,
                      unsigned threads);

}  // namespace python
