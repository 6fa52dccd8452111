// ppmcodecs._ppmcodecs: the library's calls for Python. Arrays and bytes-like
// objects in, bytes and arrays out; the GIL is released while coding; every
// failure raises ppmcodecs.CodecError with the library's text. The package's
// __init__.py re-exports these and adds the file-level calls and the Pillow
// plugins.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "arguments.h"
#include "cm_steps.h"
#include "codec_error.h"
#include "fse_coders.h"
#include "ppmcodecs/ppmcodecs.h"
#include "results.h"

namespace python {

namespace {

using Info = ppmc_status (*)(const uint8_t*, size_t, ppmc_info*);

// One call over a whole buffer with the GIL released, its output as bytes.
template <typename Call>
py::bytes encodeUnlocked(Call call) {
    // out and outSize stay nullptr and 0 unless call sets them.
    uint8_t* out = nullptr;
    size_t outSize = 0;
    ppmc_status status;
    {
        // Python objects must not be touched inside call; the buffers it reads are views taken
        // before the release.
        py::gil_scoped_release unlocked;
        status = call(&out, &outSize);
    }
    // owned takes the buffer before check, so a buffer the library left on failure is freed when
    // check throws.
    LibraryBytes owned(out);
    check(status);
    // takeBytes takes the buffer from owned and copies outSize bytes into a bytes object.
    return takeBytes(owned.release(), outSize);
}

py::bytes cmEncode(py::handle image, py::handle progress, py::handle bands, py::handle threads) {
    // The array's pixels, stride and sides are read here; progress goes on as it came, a callable
    // or None.
    const ImageView view = imageArgument(image);
    return encodeImageInSteps(view.pixels, view.stride, view.width, view.height, bandsArgument(bands),
                              threadsArgument(threads), progress);
}

py::bytes cmEncodeBytes(py::handle data) {
    // The data kind takes no progress, bands or threads: one library call over the whole buffer.
    const ByteView bytes(data, "data");
    return encodeUnlocked([&](uint8_t** out, size_t* outSize) {
        return ppmc_cm_encode_bytes(bytes.data(), bytes.size(), out, outSize);
    });
}

py::bytes cmEncodeFile(py::handle data, py::handle progress, py::handle bands, py::handle threads) {
    const ByteView file(data, "data");
    // nullptr as the third argument means there is no buffer to code in place, so the input is
    // only read; cmEncodeFileInPlace passes the input itself there.
    return encodeFileInSteps(file.data(), file.size(), nullptr, bandsArgument(bands),
                             threadsArgument(threads), progress);
}

// For the package's own file reading: a bytearray it alone holds is coded
// in place, so that a large image is not held twice. The export keeps the
// bytearray from being resized while the GIL is released.
py::bytes cmEncodeFileInPlace(py::handle data, py::handle progress, py::handle bands, py::handle threads) {
    // Bands and threads are read before the buffer is exported, so a bad argument raises while no
    // export is held.
    const BandChoice choice = bandsArgument(bands);
    const unsigned threadCount = threadsArgument(threads);
    // Only a bytearray passes; bytes or any other buffer raises TypeError.
    if (!PyByteArray_Check(data.ptr())) throw py::type_error("data must be a bytearray");
    Py_buffer buffer;
    // PyBUF_WRITABLE is needed because the bytes are rearranged while coding; a failed export
    // leaves Python's exception pending, which error_already_set hands on.
    if (PyObject_GetBuffer(data.ptr(), &buffer, PyBUF_WRITABLE) != 0) throw py::error_already_set();
    // Release ends the export on every way out, return or exception, so the bytearray can be
    // resized again only after coding.
    struct Release {
        Py_buffer* held;
        ~Release() { PyBuffer_Release(held); }
    } release{&buffer};
    uint8_t* bytes = static_cast<uint8_t*>(buffer.buf);
    return encodeFileInSteps(bytes, size_t(buffer.len), bytes, choice, threadCount, progress);
}

py::object cmDecode(py::handle data, py::handle maxPixels, py::handle maxBytes, py::handle progress,
                    py::handle threads, py::handle rows, DecodedForm form) {
    // Every argument is read and checked before any decoding, so a bad limit, thread count or rows
    // value raises without work done.
    const ByteView container(data, "data");
    const uint64_t pixelLimit = limitArgument(maxPixels, "max_pixels");
    const uint64_t byteLimit = limitArgument(maxBytes, "max_bytes");
    const unsigned threadCount = threadsArgument(threads);
    const RowChoice some = rowsArgument(rows);
    // With rows given, decodeRows decodes only those rows; progress is still checked as an
    // argument but is not called.
    if (some.some) {
        checkProgress(progress);
        return decodeRows(container, some, pixelLimit, byteLimit, threadCount);
    }
    // form chooses the result: CONTENT gives an array or bytes, FILE the bytes cmdec would write.
    return decodeInSteps(container, pixelLimit, byteLimit, threadCount, progress, form);
}

// The band table of a CM container: a list of (first_row, rows, offset,
// size, checksum), empty for a plain container.
py::list cmBands(py::handle data) {
    const ByteView container(data, "data");
    uint32_t count = 0;
    // The table is read twice: first with no room, to learn count, then into a vector of that
    // size. A plain container gives count 0 and an empty list.
    check(ppmc_cm_bands(container.data(), container.size(), &count, nullptr, 0));
    std::vector<ppmc_cm_band> bands(count);
    // count is passed as the room, so the second call may fill every entry the first call
    // reported.
    check(ppmc_cm_bands(container.data(), container.size(), &count, bands.data(), count));
    py::list out;
    for (const ppmc_cm_band& b : bands)
        out.append(py::make_tuple(b.first_row, b.rows, b.offset, b.size, b.checksum));
    return out;
}

// The fsecodec calls run on the thread's coders (see fse_coders.h).
py::bytes fseEncode(py::handle image, bool astro, py::handle threads) {
    const ImageView view = imageArgument(image);
    const unsigned threadCount = threadsArgument(threads);
    return encodeUnlocked([&](uint8_t** out, size_t* outSize) {
        // The coder is fetched inside call, with the GIL released; when it cannot be made,
        // OUT_OF_MEMORY is returned and check raises it.
        ppmc_fse_encoder* encoder = threadEncoder(threadCount);
        if (encoder == nullptr) return PPMC_OUT_OF_MEMORY;
        const ppmc_status status = ppmc_fse_encoder_encode_image(
            encoder, view.pixels, view.stride, view.width, view.height, astro ? 1 : 0, out, outSize);
        // The image's bytes decide whether the coders are kept: 4000 x 3000 x 3 = 36,000,000 stays
        // under KEPT_IMAGE_BYTES (50,331,648), so both coders are kept for the next call.
        afterCoding(size_t(view.width) * view.height * 3);
        return status;
    });
}

py::bytes fseEncodeFile(py::handle data, bool astro, py::handle threads) {
    const ByteView file(data, "data");
    const unsigned threadCount = threadsArgument(threads);
    return encodeUnlocked([&](uint8_t** out, size_t* outSize) {
        ppmc_fse_encoder* encoder = threadEncoder(threadCount);
        if (encoder == nullptr) return PPMC_OUT_OF_MEMORY;
        const ppmc_status status =
            ppmc_fse_encoder_encode_file(encoder, file.data(), file.size(), astro ? 1 : 0, out, outSize);
        // For a file the count is the file's whole size, PPM header included.
        afterCoding(file.size());
        return status;
    });
}

py::object fseDecode(py::handle data, py::handle maxPixels, py::handle maxBytes, py::handle threads,
                     DecodedForm form) {
    const ByteView container(data, "data");
    const uint64_t pixelLimit = limitArgument(maxPixels, "max_pixels");
    const uint64_t byteLimit = limitArgument(maxBytes, "max_bytes");
    const unsigned threadCount = threadsArgument(threads);
    // The file form yields plain bytes from one call, so encodeUnlocked serves decoding too.
    if (form == DecodedForm::FILE) {
        return encodeUnlocked([&](uint8_t** out, size_t* outSize) {
            ppmc_fse_decoder* decoder = threadDecoder(threadCount);
            if (decoder == nullptr) return PPMC_OUT_OF_MEMORY;
            const ppmc_status status = ppmc_fse_decoder_decode_file(
                decoder, container.data(), container.size(), pixelLimit, byteLimit, out, outSize);
            // *outSize starts at 0 in encodeUnlocked, so a decode that fails before setting it
            // counts no bytes.
            afterCoding(*outSize);
            return status;
        });
    }
    // content starts zeroed, and status stays OUT_OF_MEMORY when no decoder can be made.
    ppmc_content content{};
    ppmc_status status = PPMC_OUT_OF_MEMORY;
    {
        py::gil_scoped_release unlocked;
        ppmc_fse_decoder* decoder = threadDecoder(threadCount);
        if (decoder != nullptr) {
            status = ppmc_fse_decoder_decode(decoder, container.data(), container.size(), pixelLimit,
                                             byteLimit, &content);
            // content.size is what the decode reported; when it set nothing, the zeroed content
            // gives 0.
            afterCoding(content.size);
        }
    }
    // owned takes the buffer before check, so a failed decode frees whatever it left; on success
    // it lets go again because takeContent takes ownership itself.
    LibraryBytes owned(content.data);
    check(status);
    owned.release();
    return takeContent(content);
}

// (kind, width, height, size), kind "image" or "bytes"; ppmcodecs wraps it in
// a named tuple.
py::tuple info(Info call, py::handle data) {
    // call is ppmc_cm_info or ppmc_fse_info, both of which fill the same ppmc_info.
    const ByteView container(data, "data");
    ppmc_info header{};
    check(call(container.data(), container.size(), &header));
    // Any kind other than PPMC_KIND_IMAGE is reported as "bytes".
    return py::make_tuple(header.kind == PPMC_KIND_IMAGE ? "image" : "bytes", header.width, header.height,
                          header.size);
}

void fseCheck(py::handle data) {
    const ByteView container(data, "data");
    // A sound container returns None; the first fault becomes CodecError through check.
    check(ppmc_fse_check(container.data(), container.size()));
}

// (width, height, pixel_offset); ppmcodecs wraps it in a named tuple.
py::tuple ppmInfo(py::handle data) {
    const ByteView file(data, "data");
    ppmc_ppm_header header{};
    // A file with no image gives the library's status for why, raised as CodecError.
    check(ppmc_ppm_info(file.data(), file.size(), &header));
    return py::make_tuple(header.width, header.height, header.pixel_offset);
}

}  // namespace

}  // namespace python

PYBIND11_MODULE(_ppmcodecs, m) {
    using namespace python;
    using py::arg;
    // Each docstring starts with the signature as Python callers write it.
    py::options options;
    // Without this, pybind11 would put its own signature before each written one.
    options.disable_function_signatures();
    m.doc() = "The compiled half of ppmcodecs; use the ppmcodecs package.";
    m.attr("__version__") = ppmc_version_string();
    // The status pairs come from the header at compile time, so Python's names and values cannot
    // drift from the library's.
    m.attr("_statuses") = statusList();

    // bands and threads are keyword-only; progress may be given by position.
    m.def("cm_encode", &cmEncode, arg("image"), arg("progress") = py::none(), py::kw_only(),
          arg("bands") = py::none(), arg("threads") = 0,
          "cm_encode(image, progress=None, *, bands=None, threads=0) -> bytes\n\n"
          "The CM container of an RGB image: a (height, width, 3) uint8 array, any\n"
          "strides. The bytes are those cmenc writes for a PPM file of the same\n"
          "pixels. progress(done, total) is called between steps with the rows\n"
          "coded so far; an exception it raises cancels the call. bands=N (1 to\n"
          "4096) or \"auto\" writes the banded container (cmenc --bands), its\n"
          "bands coded on threads (0: every processor this process may use); the\n"
          "bytes do not depend on threads.");
    m.def("cm_encode_bytes", &cmEncodeBytes, arg("data"),
          "cm_encode_bytes(data) -> bytes\n\n"
          "The CM container of the data kind (LZW) for any bytes-like object.");
    // Passes progress, bands and threads on to encodeFileInSteps.
    m.def("cm_encode_file", &cmEncodeFile, arg("data"), arg("progress") = py::none(), py::kw_only(),
          arg("bands") = py::none(), arg("threads") = 0,
          "cm_encode_file(data, progress=None, *, bands=None, threads=0) -> bytes\n\n"
          "What cmenc writes for a file holding data: the image kind for the PPM\n"
          "header cmenc accepts, the data kind for anything else.");
    m.def("_cm_encode_file_in_place", &cmEncodeFileInPlace, arg("data"), arg("progress") = py::none(),
          py::kw_only(), arg("bands") = py::none(), arg("threads") = 0,
          "_cm_encode_file_in_place(data, progress=None, *, bands=None, threads=0) -> bytes\n\n"
          "cm_encode_file for a bytearray that nothing else uses meanwhile: it is\n"
          "coded in place, rearranged while coding and restored before returning.");
    // The lambda takes the Python order (data, max_pixels, progress, max_bytes, threads, rows) and
    // passes the values in cmDecode's order, which puts max_bytes before progress; swapping two of
    // them would mix a limit with the callback.
    m.def(
        "cm_decode",
        [](py::handle data, py::handle maxPixels, py::handle progress, py::handle maxBytes,
           py::handle threads, py::handle rows) {
            return cmDecode(data, maxPixels, maxBytes, progress, threads, rows, DecodedForm::CONTENT);
        },
        arg("data"), arg("max_pixels") = py::none(), arg("progress") = py::none(), py::kw_only(),
        arg("max_bytes") = py::none(), arg("threads") = 0, arg("rows") = py::none(),
        "cm_decode(data, max_pixels=None, progress=None, *, max_bytes=None, threads=0, rows=None)\n\n"
        "Decodes a CM container: a (height, width, 3) uint8 array for the image\n"
        "kind, bytes for the data kind. max_pixels bounds an image's width x\n"
        "height, max_bytes the size of what is decoded (width x height x 3 for\n"
        "an image, the restored bytes for data); both are checked from the header\n"
        "before any memory is taken, and a data container, whose header does not\n"
        "tell its size, stops when it reaches max_bytes. Past either, CodecError\n"
        "with status OVER_LIMIT. Set them for files from strangers, since a few\n"
        "bytes can announce a 65535 x 65535 image. A data container damaged\n"
        "midway raises CodecError whose `partial` holds the bytes restored before\n"
        "the damage. A banded container is decoded on threads (0: every\n"
        "processor this process may use) and its band checksums checked: damage\n"
        "raises CodecError. rows=(first, count) decodes those rows only, as an\n"
        "array of count rows (of a banded container only the bands holding\n"
        "them, which the limits then bound); progress is not called then.");
    m.def(
        "cm_decode_file",
        [](py::handle data, py::handle maxPixels, py::handle progress, py::handle maxBytes,
           py::handle threads) {
            // rows is always None here: the file form decodes the whole container.
            return cmDecode(data, maxPixels, maxBytes, progress, threads, py::none(), DecodedForm::FILE);
        },
        arg("data"), arg("max_pixels") = py::none(), arg("progress") = py::none(), py::kw_only(),
        arg("max_bytes") = py::none(), arg("threads") = 0,
        "cm_decode_file(data, max_pixels=None, progress=None, *, max_bytes=None, threads=0) -> bytes\n\n"
        "The file cmdec writes for a CM container: a PPM image or the restored data.\n"
        "Limits as for cm_decode: max_bytes bounds the pixels or the restored data,\n"
        "the PPM header not counted.");
    // The lambda binds ppmc_cm_info to info; fse_info below binds ppmc_fse_info the same way.
    m.def(
        "cm_info", [](py::handle data) { return info(ppmc_cm_info, data); }, arg("data"),
        "cm_info(data) -> (kind, width, height, size) read from a CM container's header.");
    m.def("cm_bands", &cmBands, arg("data"),
          "cm_bands(data) -> list of (first_row, rows, offset, size, checksum)\n\n"
          "The band table of a banded CM container, read and checked (CodecError\n"
          "when damaged); an empty list for a plain container. checksum is the\n"
          "XXH64 of the band's pixels.");

    // astro may be given by position; threads is keyword-only.
    m.def("fse_encode", &fseEncode, arg("image"), arg("astro") = false, py::kw_only(), arg("threads") = 0,
          "fse_encode(image, astro=False, *, threads=0) -> bytes\n\n"
          "The fsecodec container of an RGB image: a (height, width, 3) uint8 array,\n"
          "any strides; astro mode when astro is true. threads: 0 spreads the work\n"
          "over the processors this process may use (as fsecodec does), 1 keeps it\n"
          "on the calling thread, n uses at most n threads; the bytes are the same.");
    m.def("fse_encode_file", &fseEncodeFile, arg("data"), arg("astro") = false, py::kw_only(),
          arg("threads") = 0,
          "fse_encode_file(data, astro=False, *, threads=0) -> bytes\n\n"
          "What `fsecodec c` writes for a file holding data: the coded image for a\n"
          "PPM it can hold, the pass-through form for anything else.");
    // fsecodec decoding takes no progress; fseDecode runs as one unlocked call.
    m.def(
        "fse_decode",
        [](py::handle data, py::handle maxPixels, py::handle maxBytes, py::handle threads) {
            return fseDecode(data, maxPixels, maxBytes, threads, DecodedForm::CONTENT);
        },
        arg("data"), arg("max_pixels") = py::none(), py::kw_only(), arg("max_bytes") = py::none(),
        arg("threads") = 0,
        "fse_decode(data, max_pixels=None, *, max_bytes=None, threads=0)\n\n"
        "Decodes an fsecodec container: a (height, width, 3) uint8 array for an\n"
        "image, bytes for the pass-through form. Limits as for cm_decode; threads\n"
        "as for fse_encode.");
    // Same arguments as fse_decode; only the form differs.
    m.def(
        "fse_decode_file",
        [](py::handle data, py::handle maxPixels, py::handle maxBytes, py::handle threads) {
            return fseDecode(data, maxPixels, maxBytes, threads, DecodedForm::FILE);
        },
        arg("data"), arg("max_pixels") = py::none(), py::kw_only(), arg("max_bytes") = py::none(),
        arg("threads") = 0,
        "fse_decode_file(data, max_pixels=None, *, max_bytes=None, threads=0) -> bytes\n\n"
        "The file `fsecodec d` writes for a container: a PPM image or the stored bytes.\n"
        "Limits as for cm_decode: max_bytes bounds the pixels or the stored bytes,\n"
        "the PPM header not counted.");
    m.def(
        "fse_info", [](py::handle data) { return info(ppmc_fse_info, data); }, arg("data"),
        "fse_info(data) -> (kind, width, height, size) read from an fsecodec container's header.");
    // Only headers are read here, so the pixels are not checked.
    m.def("fse_check", &fseCheck, arg("data"),
          "fse_check(data) -> None\n\n"
          "Checks an fsecodec container's header and chunk headers without decoding;\n"
          "CodecError with the status decoding gives for the first fault found.");
    // The header is read as fsecodec reads it, which may differ from what cmenc accepts as an
    // image.
    m.def("ppm_info", &ppmInfo, arg("data"),
          "ppm_info(data) -> (width, height, pixel_offset) of a PPM file's image, read\n"
          "as fsecodec reads the header; CodecError saying why a file holds no image.");
}
