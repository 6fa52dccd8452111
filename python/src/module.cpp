// ppmcodecs._ppmcodecs: the library's calls for Python. Arrays and bytes-like
// objects in, bytes and arrays out; the GIL is released while coding; every
// failure raises ppmcodecs.CodecError with the library's text. The package's
// __init__.py re-exports these and adds the file-level calls and the Pillow
// plugins.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "arguments.h"
#include "cm_steps.h"
#include "codec_error.h"
#include "ppmcodecs/ppmcodecs.h"
#include "results.h"

namespace python {

namespace {

using Info = ppmc_status (*)(const uint8_t*, size_t, ppmc_info*);

// One call over a whole buffer with the GIL released, its output as bytes.
template <typename Call>
py::bytes encodeUnlocked(Call call) {
    uint8_t* out = nullptr;
    size_t outSize = 0;
    ppmc_status status;
    {
        py::gil_scoped_release unlocked;
        status = call(&out, &outSize);
    }
    LibraryBytes owned(out);
    check(status);
    return takeBytes(owned.release(), outSize);
}

py::bytes cmEncode(py::handle image, py::handle progress) {
    const ImageView view = imageArgument(image);
    return encodeImageInSteps(view.pixels, view.stride, view.width, view.height, progress);
}

py::bytes cmEncodeBytes(py::handle data) {
    const ByteView bytes(data, "data");
    return encodeUnlocked([&](uint8_t** out, size_t* outSize) {
        return ppmc_cm_encode_bytes(bytes.data(), bytes.size(), out, outSize);
    });
}

py::bytes cmEncodeFile(py::handle data, py::handle progress) {
    const ByteView file(data, "data");
    return encodeFileInSteps(file, progress);
}

py::object cmDecode(py::handle data, py::handle maxPixels, py::handle maxBytes, py::handle progress,
                    DecodedForm form) {
    const ByteView container(data, "data");
    return decodeInSteps(container, limitArgument(maxPixels, "max_pixels"),
                         limitArgument(maxBytes, "max_bytes"), progress, form);
}

// fsecodec spreads a large image over the processors the process may use,
// as the program does; small images stay on the calling thread.
constexpr unsigned FSE_THREADS = 0;

py::bytes fseEncode(py::handle image, bool astro) {
    const ImageView view = imageArgument(image);
    return encodeUnlocked([&](uint8_t** out, size_t* outSize) {
        return ppmc_fse_encode_image(view.pixels, view.stride, view.width, view.height, astro ? 1 : 0,
                                     FSE_THREADS, out, outSize);
    });
}

py::bytes fseEncodeFile(py::handle data, bool astro) {
    const ByteView file(data, "data");
    return encodeUnlocked([&](uint8_t** out, size_t* outSize) {
        return ppmc_fse_encode_file(file.data(), file.size(), astro ? 1 : 0, FSE_THREADS, out, outSize);
    });
}

py::object fseDecode(py::handle data, py::handle maxPixels, py::handle maxBytes, DecodedForm form) {
    const ByteView container(data, "data");
    const uint64_t pixelLimit = limitArgument(maxPixels, "max_pixels");
    const uint64_t byteLimit = limitArgument(maxBytes, "max_bytes");
    ppmc_status status;
    if (form == DecodedForm::FILE) {
        return encodeUnlocked([&](uint8_t** out, size_t* outSize) {
            return ppmc_fse_decode_file(container.data(), container.size(), pixelLimit, byteLimit,
                                        FSE_THREADS, out, outSize);
        });
    }
    ppmc_content content{};
    {
        py::gil_scoped_release unlocked;
        status =
            ppmc_fse_decode(container.data(), container.size(), pixelLimit, byteLimit, FSE_THREADS, &content);
    }
    LibraryBytes owned(content.data);
    check(status);
    owned.release();
    return takeContent(content);
}

// (kind, width, height, size), kind "image" or "bytes"; ppmcodecs wraps it in
// a named tuple.
py::tuple info(Info call, py::handle data) {
    const ByteView container(data, "data");
    ppmc_info header{};
    check(call(container.data(), container.size(), &header));
    return py::make_tuple(header.kind == PPMC_KIND_IMAGE ? "image" : "bytes", header.width, header.height,
                          header.size);
}

}  // namespace

}  // namespace python

PYBIND11_MODULE(_ppmcodecs, m) {
    using namespace python;
    using py::arg;
    // Each docstring starts with the signature as Python callers write it.
    py::options options;
    options.disable_function_signatures();
    m.doc() = "The compiled half of ppmcodecs; use the ppmcodecs package.";
    m.attr("__version__") = ppmc_version_string();

    m.def("cm_encode", &cmEncode, arg("image"), arg("progress") = py::none(),
          "cm_encode(image, progress=None) -> bytes\n\n"
          "The CM container of an RGB image: a (height, width, 3) uint8 array, any\n"
          "strides. The bytes are those cmenc writes for a PPM file of the same\n"
          "pixels. progress(done, total) is called between steps with the rows\n"
          "coded so far; an exception it raises cancels the call.");
    m.def("cm_encode_bytes", &cmEncodeBytes, arg("data"),
          "cm_encode_bytes(data) -> bytes\n\n"
          "The CM container of the data kind (LZW) for any bytes-like object.");
    m.def("cm_encode_file", &cmEncodeFile, arg("data"), arg("progress") = py::none(),
          "cm_encode_file(data, progress=None) -> bytes\n\n"
          "What cmenc writes for a file holding data: the image kind for the PPM\n"
          "header cmenc accepts, the data kind for anything else.");
    m.def(
        "cm_decode",
        [](py::handle data, py::handle maxPixels, py::handle progress, py::handle maxBytes) {
            return cmDecode(data, maxPixels, maxBytes, progress, DecodedForm::CONTENT);
        },
        arg("data"), arg("max_pixels") = py::none(), arg("progress") = py::none(), py::kw_only(),
        arg("max_bytes") = py::none(),
        "cm_decode(data, max_pixels=None, progress=None, *, max_bytes=None)\n\n"
        "Decodes a CM container: a (height, width, 3) uint8 array for the image\n"
        "kind, bytes for the data kind. max_pixels bounds width x height and\n"
        "max_bytes the restored data, checked before any memory is taken; set\n"
        "them for files from strangers, since a few bytes can announce a\n"
        "65535 x 65535 image. A data container damaged midway raises CodecError\n"
        "whose `partial` holds the bytes restored before the damage.");
    m.def(
        "cm_decode_file",
        [](py::handle data, py::handle maxPixels, py::handle progress, py::handle maxBytes) {
            return cmDecode(data, maxPixels, maxBytes, progress, DecodedForm::FILE);
        },
        arg("data"), arg("max_pixels") = py::none(), arg("progress") = py::none(), py::kw_only(),
        arg("max_bytes") = py::none(),
        "cm_decode_file(data, max_pixels=None, progress=None, *, max_bytes=None) -> bytes\n\n"
        "The file cmdec writes for a CM container: a PPM image or the restored data.");
    m.def(
        "cm_info", [](py::handle data) { return info(ppmc_cm_info, data); }, arg("data"),
        "cm_info(data) -> (kind, width, height, size) read from a CM container's header.");

    m.def("fse_encode", &fseEncode, arg("image"), arg("astro") = false,
          "fse_encode(image, astro=False) -> bytes\n\n"
          "The fsecodec container of an RGB image: a (height, width, 3) uint8 array,\n"
          "any strides; astro mode when astro is true.");
    m.def("fse_encode_file", &fseEncodeFile, arg("data"), arg("astro") = false,
          "fse_encode_file(data, astro=False) -> bytes\n\n"
          "What `fsecodec c` writes for a file holding data: the coded image for a\n"
          "PPM it can hold, the pass-through form for anything else.");
    m.def(
        "fse_decode",
        [](py::handle data, py::handle maxPixels, py::handle maxBytes) {
            return fseDecode(data, maxPixels, maxBytes, DecodedForm::CONTENT);
        },
        arg("data"), arg("max_pixels") = py::none(), py::kw_only(), arg("max_bytes") = py::none(),
        "fse_decode(data, max_pixels=None, *, max_bytes=None)\n\n"
        "Decodes an fsecodec container: a (height, width, 3) uint8 array for an\n"
        "image, bytes for the pass-through form. Limits as for cm_decode.");
    m.def(
        "fse_decode_file",
        [](py::handle data, py::handle maxPixels, py::handle maxBytes) {
            return fseDecode(data, maxPixels, maxBytes, DecodedForm::FILE);
        },
        arg("data"), arg("max_pixels") = py::none(), py::kw_only(), arg("max_bytes") = py::none(),
        "fse_decode_file(data, max_pixels=None, *, max_bytes=None) -> bytes\n\n"
        "The file `fsecodec d` writes for a container: a PPM image or the stored bytes.");
    m.def(
        "fse_info", [](py::handle data) { return info(ppmc_fse_info, data); }, arg("data"),
        "fse_info(data) -> (kind, width, height, size) read from an fsecodec container's header.");
}
