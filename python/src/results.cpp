#include "results.h"

#include <vector>

#include "codec_error.h"

namespace python {

py::bytes takeBytes(uint8_t* out, size_t size) {
    LibraryBytes owned(out);
    return py::bytes(reinterpret_cast<const char*>(out), size);
}

py::object takeContent(ppmc_content& content) {
    LibraryBytes owned(content.data);
    content.data = nullptr;
    if (content.kind != PPMC_KIND_IMAGE)
        return py::bytes(reinterpret_cast<const char*>(owned.get()), content.size);
    const std::vector<py::ssize_t> shape = {py::ssize_t(content.height), py::ssize_t(content.width), 3};
    // An image without pixels comes without a buffer, and a capsule cannot
    // hold none: numpy gives the empty array its own.
    if (!owned) return py::array_t<uint8_t>(shape);
    // The array keeps the buffer through a capsule that frees it with the
    // array.
    uint8_t* pixels = owned.get();
    py::capsule owner(pixels, [](void* memory) { ppmc_free(memory); });
    owned.release();
    return py::array_t<uint8_t>(shape, pixels, owner);
}

void raiseWithPartial(ppmc_status status, ppmc_kind kind, uint8_t* data, size_t size) {
    LibraryBytes owned(data);
    py::object partial = py::none();
    if (status == PPMC_DAMAGED_INPUT && kind == PPMC_KIND_BYTES)
        partial = owned ? py::bytes(reinterpret_cast<const char*>(owned.get()), size) : py::bytes();
    raiseStatus(status, partial);
}

}  // namespace python
