"""Whole files, coded the way the programs code them: compress_bytes and
decompress_bytes give the bytes cmenc/cmdec and fsecodec write for a file's
bytes, compress_file and decompress_file also follow the programs' rules for
paths (fsecodec's astro rule and its refusal to overwrite)."""

import errno
import os

from . import _ppmcodecs
from ._errors import CodecError

CODECS = ("cm", "fse")
# The extension of each codec's files, as decompress_file reads it.
CODEC_OF_EXTENSION = {".cm": "cm", ".fsc": "fse"}


def _codec(codec):
    if codec not in CODECS:
        raise ValueError(f"codec must be 'cm' or 'fse', not {codec!r}")
    return codec


def compress_bytes(data, codec="cm", astro=False, *, progress=None, threads=0):
    """The container the program writes for a file holding data (bytes-like).

    cm: what cmenc writes, the image kind for the one PPM header form cmenc
    accepts and the data kind for anything else. fse: what `fsecodec c`
    writes, the coded image (astro mode when astro is true) or the
    pass-through form. progress(done, total) is called between the steps of a
    CM image, as for cm_encode; astro and threads (as for fse_encode) apply to
    fse only.
    """
    if _codec(codec) == "cm":
        return _ppmcodecs.cm_encode_file(data, progress)
    return _ppmcodecs.fse_encode_file(data, bool(astro), threads=threads)


def decompress_bytes(data, codec, *, max_pixels=None, max_bytes=None, progress=None, threads=0):
    """The file the program writes for a container: the PPM image
    ("P6\\n<width> <height>\\n255\\n" and the pixels) or the restored bytes.

    Limits as for cm_decode; progress (cm only) as for cm_decode, threads (fse
    only) as for fse_decode. A CM data container damaged midway raises
    CodecError with the bytes restored so far in its `partial`.
    """
    if _codec(codec) == "cm":
        return _ppmcodecs.cm_decode_file(data, max_pixels, progress, max_bytes=max_bytes)
    return _ppmcodecs.fse_decode_file(data, max_pixels, max_bytes=max_bytes, threads=threads)


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _read_owned(f):
    """The rest of an open binary file as a bytearray, read without an
    intermediate copy (for _compress_owned)."""
    buffer = bytearray(max(0, os.fstat(f.fileno()).st_size - f.tell()))
    with memoryview(buffer) as view:
        filled = 0
        while filled < len(buffer):
            got = f.readinto(view[filled:])
            if not got:
                break
            filled += got
    del buffer[filled:]  # the file shrank meanwhile
    buffer += f.read()  # or grew
    return buffer


def _compress_owned(data, codec="cm", astro=False, *, progress=None, threads=0):
    """compress_bytes for a bytearray nothing else uses meanwhile: a CM image
    is coded in place rather than from a copy (rearranged while it is coded
    and restored before this returns), so a large image is held once."""
    if _codec(codec) == "cm":
        return _ppmcodecs._cm_encode_file_in_place(data, progress)
    return _ppmcodecs.fse_encode_file(data, bool(astro), threads=threads)


def _refuse_existing(dst):
    # fsecodec's rule, checked before anything is read: an existing output
    # is never touched (nor is a link where the output would go).
    if os.path.lexists(dst):
        raise FileExistsError(errno.EEXIST, "output exists", os.fspath(dst))


def _write(dst, data, exclusive):
    with open(dst, "xb" if exclusive else "wb") as f:
        f.write(data)


def compress_file(src, dst, codec="cm", *, progress=None, threads=0):
    """Writes to dst exactly what `cmenc src dst` (codec "cm") or `fsecodec c
    src dst` (codec "fse") writes.

    fse follows fsecodec: astro mode when the src path as given contains
    "astro" (folder names count), and FileExistsError when dst exists. cm
    overwrites dst, as cmenc does. On failure nothing is written. progress as
    for cm_encode, threads as for fse_encode.
    """
    if _codec(codec) == "fse":
        _refuse_existing(dst)
        path = os.fspath(src)
        astro = (b"astro" if isinstance(path, bytes) else "astro") in path
        _write(dst, _ppmcodecs.fse_encode_file(_read(src), astro, threads=threads), exclusive=True)
    else:
        with open(src, "rb") as f:
            data = _read_owned(f)
        _write(dst, _compress_owned(data, "cm", progress=progress), exclusive=False)


def decompress_file(src, dst, codec=None, *, max_pixels=None, max_bytes=None, progress=None, threads=0):
    """Writes to dst exactly what `cmdec src dst` or `fsecodec d src dst` writes.

    codec: "cm" or "fse"; None takes it from src's extension (.cm, .fsc).
    fse refuses an existing dst with FileExistsError; cm overwrites it. A CM
    data container damaged midway leaves the bytes restored so far in dst, as
    cmdec does, and raises CodecError; any other failure writes nothing.
    Limits and progress as for cm_decode, threads as for fse_decode.
    """
    if codec is None:
        extension = os.path.splitext(os.fsdecode(src))[1].lower()
        codec = CODEC_OF_EXTENSION.get(extension)
        if codec is None:
            raise ValueError(
                f"cannot tell the codec of {os.fsdecode(src)!r} from its extension (.cm or .fsc): "
                "pass codec='cm' or codec='fse'"
            )
    if _codec(codec) == "fse":
        _refuse_existing(dst)
        restored = _ppmcodecs.fse_decode_file(_read(src), max_pixels, max_bytes=max_bytes, threads=threads)
        _write(dst, restored, exclusive=True)
        return
    try:
        restored = _ppmcodecs.cm_decode_file(_read(src), max_pixels, progress, max_bytes=max_bytes)
    except CodecError as error:
        if error.partial is not None:
            _write(dst, error.partial, exclusive=False)
        raise
    _write(dst, restored, exclusive=False)
