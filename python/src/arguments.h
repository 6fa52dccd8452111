// The arguments of the module's calls, checked and turned into what the C
// API takes: bytes-like objects into a pointer and a size, image arrays into
// pixels with a row stride, decoding limits into 64-bit numbers.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

namespace python {

namespace py = pybind11;

// Any object with the buffer protocol (bytes, bytearray, memoryview, an
// array), read as its bytes in order. The buffer is held until the view is
// destroyed, so it can be read with the GIL released: an exported bytearray
// cannot be resized meanwhile.
class ByteView {
public:
    ByteView(py::handle object, const char* name);
    ~ByteView();
    ByteView(const ByteView&) = delete;
    ByteView& operator=(const ByteView&) = delete;

    const uint8_t* data() const { return bytes; }
    size_t size() const { return count; }

private:
    Py_buffer buffer{};
    bool held = false;
    py::object contiguousCopy;  // the bytes of a buffer that is not contiguous
    const uint8_t* bytes = nullptr;
    size_t count = 0;
};

// An RGB image as the C API takes it. array keeps the pixels alive: the
// caller's array itself when its rows are runs of packed RGB pixels at any
// row distance, otherwise a contiguous copy.
struct ImageView {
    py::array array;
    const uint8_t* pixels = nullptr;
    size_t stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Raises TypeError for anything that is not a uint8 array and ValueError for
// a shape other than (height, width, 3) with both sides at least 1.
ImageView imageArgument(py::handle object);

// max_pixels / max_bytes: None is no limit (0 for the C API), otherwise a
// positive integer; one beyond 64 bits is no limit either.
uint64_t limitArgument(py::handle object, const char* name);

// threads for the fsecodec calls: a non-negative integer (0: as many as the
// processors this process may use); one beyond an unsigned is as many too.
unsigned threadsArgument(py::handle object);

// bands for the CM encoders: None for the plain container, "auto" or a
// count from 1 to 4096 for the banded one.
struct BandChoice {
    bool banded = false;
    uint32_t bands = 0;  // PPMC_CM_BANDS_AUTO or the count
};
BandChoice bandsArgument(py::handle object);

// rows for cm_decode: None for all, or (first, count) of non-negative
// integers.
struct RowChoice {
    bool some = false;
    uint32_t first = 0;
    uint32_t count = 0;
};
RowChoice rowsArgument(py::handle object);

}  // namespace python
