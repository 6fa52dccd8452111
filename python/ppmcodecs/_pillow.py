"""Pillow plugins: .cm and .fsc files open as RGB images and save from them.

    Image.open("photo.cm")       # the header is read; pixels on load()
    image.save("photo.fsc")      # astro=True for astro mode, convert=True for non-RGB

Neither container has a magic number, so a file is taken by its name's
extension; a file object without a name when the library takes its
structure for an image's: a CM image header, or an fsecodec image whose
chunk headers add up to its planes (any five bytes make an fsecodec header).
The library alone reads the containers: the plugins open what it decodes and
refuse, with its message, what it refuses. Files of other formats decline
with SyntaxError, so Pillow goes on to try the next format. A .cm or .fsc
file that holds no image (CM data kind, fsecodec pass-through) raises
ValueError saying so; one whose container is truncated or damaged, and that
no other format's plugin opens, raises UnidentifiedImageError with the
library's message.

An fsecodec container is read whole at open(), since its chunk headers lie
all through it, and decoded from memory on load(); a CM container's header
is all there is to check, so open() reads only that.

Pillow's decompression-bomb check (Image.MAX_IMAGE_PIXELS) applies at
open(), from the size in the header. load() and verify() decode the whole
container and raise OSError for the damage the format can detect: an
fsecodec container's FSE block damage (but flipped bits often decode to
wrong pixels without an error); for a plain CM image, nothing (its payload
has no check, and a truncated one decodes to a full image); for a banded CM
image (saved with bands=N or "auto"), any damage to its table or to a
band's pixels, which carry checksums.
"""

import os

import numpy as np
from PIL import Image, ImageFile, UnidentifiedImageError

from . import _ppmcodecs
from ._containers import cm_info, fse_check, fse_info
from ._errors import CodecError, Status

_HEADER_BYTES = 16  # enough for either container's header


def _name(image):
    name = image.filename or getattr(image.fp, "name", None)
    return os.fsdecode(name) if isinstance(name, (str, bytes, os.PathLike)) else ""


def _set_rgb(image, size):
    # Pillow 10 made mode a read-only property over _mode.
    image._size = size
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = "RGB"
    else:
        image.mode = "RGB"


def _another_format_opens(fp, filename, header):
    """True when a plugin of another format opens the file: a .cm or .fsc
    file whose container cannot be read may be another format's file with a
    wrong name, and Pillow may try this plugin first."""
    Image.init()
    for name, (factory, accept) in list(Image.OPEN.items()):
        if name in (CmImageFile.format, FscImageFile.format):
            continue
        try:
            accepted = accept is None or accept(header)
            if not accepted or isinstance(accepted, (str, bytes)):
                continue
            fp.seek(0)
            factory(fp, filename)
            return True
        except Exception:  # what Pillow itself skips, and more: only a success counts here
            continue
    return False


class _ContainerFile(ImageFile.ImageFile):
    # Set by the subclasses.
    _extension = ""
    _info = None
    _check = None  # the structure past the header, on the whole container
    _decode = None
    _not_image = ""

    def _open(self):
        name = _name(self)
        by_name = name.lower().endswith(self._extension)
        if name and not by_name:
            raise SyntaxError(f"not a {self._extension} file")
        header = self.fp.read(_HEADER_BYTES)
        try:
            info = type(self)._info(header)
        except CodecError as error:
            self._refuse(by_name, header, error)
        if info.kind != "image":
            # Another format's file may read as a container of bytes (any
            # file whose first bytes make a side of 0 does, for fsecodec).
            if not by_name or _another_format_opens(self.fp, self.filename, header):
                raise SyntaxError(f"not a {self.format} image")
            raise ValueError(f"{name} {self._not_image}, not an image")
        container = None
        if type(self)._check is not None:
            container = header + self.fp.read()
            try:
                type(self)._check(container)
            except CodecError as error:
                self._refuse(by_name, header, error)
        _set_rgb(self, (info.width, info.height))
        # The decoder takes the container read here, if any, as its argument.
        self.tile = [(self.format, (0, 0) + self.size, 0, () if container is None else (container,))]

    def _refuse(self, by_name, header, error):
        # A nameless file, or one that another format's plugin opens, is left
        # to the other plugins; a file named for this format is reported.
        if not by_name or _another_format_opens(self.fp, self.filename, header):
            raise SyntaxError(f"not a {self.format} image")
        raise UnidentifiedImageError(f"{_name(self)}: the {self.format} container is refused: {error}")

    def _container(self):
        # The bytes open() read whole, else the file's.
        args = self.tile[0][3] if self.tile else ()
        if args:
            return args[0]
        self.fp.seek(0)
        return self.fp.read()

    def verify(self):
        """Decodes the whole container and raises OSError on the damage the
        format can detect; Pillow wants the image opened again afterwards."""
        if self.fp is None:
            raise RuntimeError("verify must be called directly after open")
        _decode_pixels(type(self)._decode, self._container(), self.size, self.format)
        super().verify()


class CmImageFile(_ContainerFile):
    format = "CM"
    format_description = "ppmcodecs CM (context mixing) container"
    _extension = ".cm"
    _info = staticmethod(cm_info)
    _decode = staticmethod(_ppmcodecs.cm_decode)
    _not_image = "holds data (the CM data kind); ppmcodecs.cm_decode restores its bytes"


class FscImageFile(_ContainerFile):
    format = "FSC"
    format_description = "ppmcodecs fsecodec container"
    _extension = ".fsc"
    _info = staticmethod(fse_info)
    _check = staticmethod(fse_check)
    _decode = staticmethod(_ppmcodecs.fse_decode)
    _not_image = "holds a stored non-image file (pass-through); ppmcodecs.fse_decode restores its bytes"


# Statuses that mean the container itself is wrong rather than the call.
_DAMAGE = {Status.NOT_A_CONTAINER, Status.TRUNCATED_INPUT, Status.DAMAGED_INPUT} | {
    status for status in Status if status >= Status.FSE_GENERIC
}


def _decode_pixels(decode, container, size, format_name):
    """The image of a container opened as size (width, height), as an array;
    OSError, as Pillow raises for a broken file, when it cannot be decoded."""
    width, height = size
    try:
        pixels = decode(container, max_pixels=max(1, width * height))
    except CodecError as error:
        what = "damaged" if error.status in _DAMAGE else "not decodable"
        raise OSError(f"the {format_name} container is {what}: {error}") from error
    if not isinstance(pixels, np.ndarray) or pixels.shape != (height, width, 3):
        raise OSError(f"the {format_name} container changed since it was opened")
    return pixels


class _ContainerDecoder(ImageFile.PyDecoder):
    """Decodes the whole container in one go on load()."""

    _pulls_fd = True
    _image_class = None

    def decode(self, buffer):
        image_class = type(self)._image_class
        size = (self.state.xsize, self.state.ysize)
        container = self.args[0] if self.args else self.fd.read()
        pixels = _decode_pixels(image_class._decode, container, size, image_class.format)
        # The array lies over the library's own buffer; Pillow's raw decoder
        # unpacks it into the image without another copy where it takes the
        # array as it is.
        try:
            self.set_as_raw(pixels)
        except TypeError:
            self.set_as_raw(pixels.tobytes())
        return -1, 0


class _CmDecoder(_ContainerDecoder):
    _image_class = CmImageFile


class _FscDecoder(_ContainerDecoder):
    _image_class = FscImageFile


def _rgb_pixels(image, format_name):
    if image.mode != "RGB":
        if not image.encoderinfo.get("convert", False):
            raise ValueError(
                f"{format_name} files hold 8-bit RGB images, not mode {image.mode!r}: "
                "convert the image to RGB first, or save with convert=True"
            )
        image = image.convert("RGB")
    return np.asarray(image)


def _save_cm(image, fp, filename):
    info = image.encoderinfo
    fp.write(_ppmcodecs.cm_encode(_rgb_pixels(image, "CM"), info.get("progress"), bands=info.get("bands")))


def _save_fsc(image, fp, filename):
    astro = bool(image.encoderinfo.get("astro", False))
    fp.write(_ppmcodecs.fse_encode(_rgb_pixels(image, "FSC"), astro, threads=image.encoderinfo.get("threads", 0)))


def register():
    for image_class, decoder, save, accept in (
        (CmImageFile, _CmDecoder, _save_cm, lambda prefix: prefix[:1] in (b"E", b"e", b"B")),
        # Any bytes may be a truncated .fsc file: its _open looks at the name.
        (FscImageFile, _FscDecoder, _save_fsc, None),
    ):
        Image.register_open(image_class.format, image_class, accept)
        Image.register_extension(image_class.format, image_class._extension)
        Image.register_save(image_class.format, save)
        Image.register_decoder(image_class.format, decoder)
