/*
 * Checks the Python arguments of the module's calls and turns them into what the C API takes,
 * raising TypeError for a wrong kind of object and ValueError for a wrong value. ByteView holds a
 * buffer export, or an export of a contiguous bytes copy, for its lifetime. imageArgument returns
 * an ImageView whose array keeps the pixels alive, copying through numpy only when the rows are
 * not packed RGB. The integer arguments reject bool, go through PyNumber_Index, and treat values
 * too large for their target as the largest one instead of failing. bandsArgument and rowsArgument
 * share countOf for range-checked 32-bit counts.
 */
#include "arguments.h"

#include <limits>
#include <string>

#include "ppmcodecs/ppmcodecs.h"

namespace python {

namespace {

// Something to point at for an empty input: the C API takes a null pointer
// as a mistake even when the size is 0.
const uint8_t NO_BYTES[1] = {0};

// The name of the object's Python type, which each TypeError message ends with.
std::string typeName(py::handle object) { return py::str(py::type::handle_of(object).attr("__name__")); }

[[noreturn]] void raiseImageType(const std::string& got) {
    throw py::type_error("image must be a numpy array of uint8 with shape (height, width, 3); got " + got);
}

[[noreturn]] void raiseImageShape(const std::string& got) {
    throw py::value_error("image must have shape (height, width, 3): 8-bit RGB, at least 1 x 1; got shape " +
                          got);
}

}  // namespace

ByteView::ByteView(py::handle object, const char* name) {
    if (object.is_none() || !PyObject_CheckBuffer(object.ptr())) {
        throw py::type_error(
            std::string(name) +
            " must be a bytes-like object (bytes, bytearray, memoryview, uint8 array), not " +
            typeName(object));
    }
    if (PyObject_GetBuffer(object.ptr(), &buffer, PyBUF_SIMPLE) != 0) {
        // A strided memoryview or array slice: its bytes in order, copied.
        PyErr_Clear();
        // reinterpret_steal takes the new reference, so contiguousCopy owns the copy and keeps it
        // alive as long as the view, since buffer then points into it.
        contiguousCopy = py::reinterpret_steal<py::object>(PyBytes_FromObject(object.ptr()));
        if (!contiguousCopy) throw py::error_already_set();
        if (PyObject_GetBuffer(contiguousCopy.ptr(), &buffer, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
    }
    // The destructor releases the buffer only when this is set.
    held = true;
    count = size_t(buffer.len);
    // An empty buffer points at NO_BYTES, so data() is never null.
    bytes = count == 0 ? NO_BYTES : static_cast<const uint8_t*>(buffer.buf);
}

ByteView::~ByteView() {
    if (held) PyBuffer_Release(&buffer);
}

ImageView imageArgument(py::handle object) {
    if (object.is_none()) raiseImageType("None");
    // ensure turns array-likes such as nested lists into an array and gives a null handle when it
    // cannot.
    py::array array = py::array::ensure(object);
    if (!array) raiseImageType(typeName(object));
    const py::dtype dtype = array.dtype();
    if (dtype.kind() != 'u' || dtype.itemsize() != 1) {
        std::string got = "dtype " + py::str(dtype.attr("name")).cast<std::string>();
        // For an object that was not already an array the message names what it was made from,
        // e.g. a list of floats gives "dtype float64 (made from a list)".
        if (!py::isinstance<py::array>(object)) got += " (made from a " + typeName(object) + ")";
        raiseImageType(got);
    }
    if (array.ndim() != 3 || array.shape(2) != 3 || array.shape(0) < 1 || array.shape(1) < 1)
        raiseImageShape(py::repr(array.attr("shape")).cast<std::string>());
    // Both sides are checked before the casts below, so they never truncate.
    if (uint64_t(array.shape(0)) > std::numeric_limits<uint32_t>::max() ||
        uint64_t(array.shape(1)) > std::numeric_limits<uint32_t>::max())
        throw py::value_error("image sides must fit in 32 bits");

    ImageView image;
    image.height = uint32_t(array.shape(0));
    image.width = uint32_t(array.shape(1));
    // Computed in py::ssize_t: a width of 2^32 - 1 gives about 1.3e10 bytes, beyond 32 bits.
    const py::ssize_t packedRow = py::ssize_t(image.width) * 3;
    // A side of length 1 may carry any stride; only the steps that are taken
    // matter. Rows must be packed RGB pixels, one after the other, at a
    // positive distance at least a row long.
    const bool packedPixels = array.strides(2) == 1 && (image.width == 1 || array.strides(1) == 3);
    // E.g. height 1, width 4, strides (999, 3, 1): rowStride is 12, the packed row, so no copy is
    // made.
    const py::ssize_t rowStride = image.height == 1 ? packedRow : array.strides(0);
    if (!packedPixels || rowStride < packedRow) {
        // Negative or overlapping row strides also land here; the contiguous copy has rows exactly
        // packedRow apart.
        array = py::module_::import("numpy").attr("ascontiguousarray")(array);
        image.stride = size_t(packedRow);
    } else {
        image.stride = size_t(rowStride);
    }
    // Taken before the move: moving the handle leaves numpy's data where it is.
    image.pixels = static_cast<const uint8_t*>(array.data());
    image.array = std::move(array);
    return image;
}

uint64_t limitArgument(py::handle object, const char* name) {
    if (object.is_none()) return 0;
    if (PyBool_Check(object.ptr()) || !PyIndex_Check(object.ptr()))
        throw py::type_error(std::string(name) + " must be a positive integer or None, not " +
                             typeName(object));
    py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(object.ptr()));
    if (!value) throw py::error_already_set();
    if (value <= py::int_(0))
        throw py::value_error(std::string(name) + " must be a positive integer or None");
    // value is positive here, so the -1 return with an error set can only mean it exceeds 64 bits,
    // e.g. 2**70, which becomes the largest limit.
    const unsigned long long limit = PyLong_AsUnsignedLongLong(value.ptr());
    if (limit == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        return std::numeric_limits<uint64_t>::max();
    }
    return uint64_t(limit);
}

// None fails PyIndex_Check and raises TypeError; it is not a default here.
unsigned threadsArgument(py::handle object) {
    if (PyBool_Check(object.ptr()) || !PyIndex_Check(object.ptr()))
        throw py::type_error("threads must be a non-negative integer, not " + typeName(object));
    py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(object.ptr()));
    if (!value) throw py::error_already_set();
    if (value < py::int_(0)) throw py::value_error("threads must be a non-negative integer");
    const unsigned long long count = PyLong_AsUnsignedLongLong(value.ptr());
    if (count == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        return std::numeric_limits<unsigned>::max();
    }
    // E.g. 2**40 threads becomes the largest unsigned.
    return count > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max()
                                                        : unsigned(count);
}

namespace {

// A Python integer as a 32-bit count; false when it is not an integer or out
// of range.
bool countOf(py::handle object, uint64_t most, uint32_t& value) {
    if (PyBool_Check(object.ptr()) || !PyIndex_Check(object.ptr())) return false;
    py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(object.ptr()));
    if (!number) throw py::error_already_set();
    // The range is checked on the Python integer first, so the conversion below cannot fail and
    // the cast keeps every bit for any most up to UINT32_MAX.
    if (number < py::int_(0) || number > py::int_(most)) return false;
    value = uint32_t(PyLong_AsUnsignedLongLong(number.ptr()));
    return true;
}

}  // namespace

BandChoice bandsArgument(py::handle object) {
    BandChoice choice;
    if (object.is_none()) return choice;
    choice.banded = true;
    if (py::isinstance<py::str>(object)) {
        // "auto" leaves bands at its default 0 with banded set.
        if (object.cast<std::string>() == "auto") return choice;
        throw py::value_error("bands must be \"auto\" or a count from 1 to 4096, not " +
                              py::repr(object).cast<std::string>());
    }
    // countOf gives false for both a wrong type and a wrong range; the type is tested again to
    // choose the exception: 2.5 or True raise TypeError, 0 or 5000 raise ValueError.
    if (!countOf(object, PPMC_CM_MAX_BANDS, choice.bands) || choice.bands == 0) {
        if (PyBool_Check(object.ptr()) || !PyIndex_Check(object.ptr()))
            throw py::type_error("bands must be None, \"auto\" or an integer, not " + typeName(object));
        throw py::value_error("bands must be \"auto\" or a count from 1 to 4096");
    }
    return choice;
}

RowChoice rowsArgument(py::handle object) {
    RowChoice choice;
    if (object.is_none()) return choice;
    // Only a tuple is accepted; a list of two raises TypeError.
    if (!py::isinstance<py::tuple>(object) || py::len(object) != 2)
        throw py::type_error("rows must be None or a tuple (first, count), not " + typeName(object));
    const py::tuple pair = py::reinterpret_borrow<py::tuple>(object);
    // E.g. (-1, 5), (0, 2**32) or a non-integer element all raise ValueError here.
    if (!countOf(pair[0], UINT32_MAX, choice.first) || !countOf(pair[1], UINT32_MAX, choice.count))
        throw py::value_error("rows must be (first, count) of non-negative integers below 2**32");
    choice.some = true;
    return choice;
}

}  // namespace python
