"""Pillow plugins: .cm and .fsc files open as RGB images and save from them.

    Image.open("photo.cm")       # the header is read; pixels on load()
    image.save("photo.fsc")      # astro=True for astro mode, convert=True for non-RGB

Neither container has a magic number, so a file is taken by its name's
extension; a file object without a name when its header is plausible: a CM
image header, or an fsecodec image. An fsecodec image must also have the
chunk headers its size announces, since any five bytes make a header. Files
of other formats decline with SyntaxError, so Pillow goes on to try the next
format. A .cm or .fsc file that holds no image (CM data kind, fsecodec
pass-through) raises ValueError saying so.
"""

import os
import struct

import numpy as np
from PIL import Image, ImageFile

from . import _ppmcodecs
from ._containers import cm_info, fse_info
from ._errors import CodecError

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


def _fsc_chunks_fit(fp, width, height):
    """True when the chunk headers after an fsecodec image header describe
    exactly its three planes within the file (read by seeking from chunk
    header to chunk header)."""
    fp.seek(4)
    flags = fp.read(1)[0]
    if flags & ~0x0F:
        return False
    for plane in range(3):
        left = width * height * (2 if flags >> (1 + plane) & 1 else 1)
        while left:
            header = fp.read(4)
            if len(header) < 4:
                return False
            kind, length = struct.unpack("<HH", header)
            if not 1 <= length <= min(left, 60000):
                return False
            fp.seek(length if kind == 0 else 1 if kind == 1 else kind, os.SEEK_CUR)
            left -= length
    # Seeking may go past the end of the file: the last payload must be there.
    end = fp.tell()
    return fp.seek(0, os.SEEK_END) >= end


class _ContainerFile(ImageFile.ImageFile):
    # Set by the subclasses.
    _extension = ""
    _info = None
    _not_image = ""

    def _open(self):
        name = _name(self)
        by_name = name.lower().endswith(self._extension)
        if name and not by_name:
            raise SyntaxError(f"not a {self._extension} file")
        data = self.fp.read(_HEADER_BYTES)
        try:
            info = type(self)._info(data)
        except CodecError as error:
            raise SyntaxError(f"not a {self.format} container: {error}") from None
        if info.kind != "image":
            if not by_name or not self._holds_bytes(data):
                raise SyntaxError(f"not a {self.format} image")
            raise ValueError(f"{name} {self._not_image}, not an image")
        if not self._plausible(info):
            raise SyntaxError(f"not a {self.format} image")
        _set_rgb(self, (info.width, info.height))
        self.tile = [(self.format, (0, 0) + self.size, 0, None)]

    def _plausible(self, info):
        return True

    def _holds_bytes(self, header):
        return True


class CmImageFile(_ContainerFile):
    format = "CM"
    format_description = "ppmcodecs CM (context mixing) container"
    _extension = ".cm"
    _info = staticmethod(cm_info)
    _not_image = "holds data (the CM data kind); ppmcodecs.cm_decode restores its bytes"


class FscImageFile(_ContainerFile):
    format = "FSC"
    format_description = "ppmcodecs fsecodec container"
    _extension = ".fsc"
    _info = staticmethod(fse_info)
    _not_image = "holds a stored non-image file (pass-through); ppmcodecs.fse_decode restores its bytes"

    def _holds_bytes(self, header):
        # The pass-through form starts with five zero bytes; another format's
        # file that merely has a zero side is not one.
        return header[:5] == bytes(5)

    def _plausible(self, info):
        # Any five bytes make an fsecodec header, so even a file named .fsc
        # must have the chunks its header announces (another format's file
        # with a wrong name then goes to its own plugin).
        return _fsc_chunks_fit(self.fp, info.width, info.height)


class _ContainerDecoder(ImageFile.PyDecoder):
    """Decodes the whole container in one go on load()."""

    _pulls_fd = True
    _decode = None

    def decode(self, buffer):
        width, height = self.state.xsize, self.state.ysize
        pixels = type(self)._decode(self.fd.read(), max_pixels=max(1, width * height))
        if not isinstance(pixels, np.ndarray) or pixels.shape != (height, width, 3):
            raise ValueError("the container's content changed since it was opened")
        self.set_as_raw(pixels.tobytes())
        return -1, 0


class _CmDecoder(_ContainerDecoder):
    _decode = staticmethod(_ppmcodecs.cm_decode)


class _FscDecoder(_ContainerDecoder):
    _decode = staticmethod(_ppmcodecs.fse_decode)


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
    fp.write(_ppmcodecs.cm_encode(_rgb_pixels(image, "CM"), image.encoderinfo.get("progress")))


def _save_fsc(image, fp, filename):
    astro = bool(image.encoderinfo.get("astro", False))
    fp.write(_ppmcodecs.fse_encode(_rgb_pixels(image, "FSC"), astro, threads=image.encoderinfo.get("threads", 0)))


def register():
    for image_class, decoder, save, accept in (
        (CmImageFile, _CmDecoder, _save_cm, lambda prefix: prefix[:1] in (b"E", b"e")),
        (FscImageFile, _FscDecoder, _save_fsc, lambda prefix: len(prefix) >= 5),
    ):
        Image.register_open(image_class.format, image_class, accept)
        Image.register_extension(image_class.format, image_class._extension)
        Image.register_save(image_class.format, save)
        Image.register_decoder(image_class.format, decoder)
