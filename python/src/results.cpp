#include "results.h"

#include <cstdio>
#include <cstring>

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
    // The array keeps the buffer through a capsule that frees it with the
    // array.
    uint8_t* pixels = owned.get();
    py::capsule owner(pixels, [](void* memory) { ppmc_free(memory); });
    owned.release();
    return py::array_t<uint8_t>({py::ssize_t(content.height), py::ssize_t(content.width), py::ssize_t(3)},
                                pixels, owner);
}

py::bytes takeContentAsFile(ppmc_content& content) {
    LibraryBytes owned(content.data);
    content.data = nullptr;
    const char* data = reinterpret_cast<const char*>(owned.get());
    if (content.kind != PPMC_KIND_IMAGE) return py::bytes(data, content.size);
    char header[32];
    const int headerSize = snprintf(header, sizeof header, "P6\n%u %u\n255\n", unsigned(content.width),
                                    unsigned(content.height));
    // One bytes object of the final size, filled in place.
    py::bytes file = py::reinterpret_steal<py::bytes>(
        PyBytes_FromStringAndSize(nullptr, py::ssize_t(size_t(headerSize) + content.size)));
    if (!file) throw py::error_already_set();
    char* bytes = PyBytes_AS_STRING(file.ptr());
    memcpy(bytes, header, size_t(headerSize));
    memcpy(bytes + headerSize, data, content.size);
    return file;
}

void raiseWithPartial(ppmc_status status, ppmc_content& content) {
    LibraryBytes owned(content.data);
    content.data = nullptr;
    py::object partial = py::none();
    if (status == PPMC_DAMAGED_INPUT && content.kind == PPMC_KIND_BYTES)
        partial = owned ? py::bytes(reinterpret_cast<const char*>(owned.get()), content.size) : py::bytes();
    raiseStatus(status, partial);
}

}  // namespace python
