"""Whole files, coded the way the programs code them: compress_bytes and
decompress_bytes give the bytes cmenc/cmdec and fsecodec write for a file's
bytes; compress_file and decompress_file write those bytes to a file that
appears whole or not at all, never over an existing file unless asked to,
never over their source, and follow fsecodec's astro rule for paths."""

import errno
import os
import shutil

from . import _ppmcodecs
from ._atomic import write_atomically

CODECS = ("cm", "fse")
# The extension of each codec's files, as decompress_file reads it.
CODEC_OF_EXTENSION = {".cm": "cm", ".fsc": "fse"}


def _codec(codec):
    if codec not in CODECS:
        raise ValueError(f"codec must be 'cm' or 'fse', not {codec!r}")
    return codec


def compress_bytes(data, codec="cm", astro=False, *, progress=None, threads=0, bands=None):
    """The container the program writes for a file holding data (bytes-like).

    cm: what cmenc writes, the image kind for the one PPM header form cmenc
    accepts and the data kind for anything else. fse: what `fsecodec c`
    writes, the coded image (astro mode when astro is true) or the
    pass-through form. progress(done, total) is called between the steps of a
    CM image, as for cm_encode; astro applies to fse only, bands (None, N or
    "auto": what `cmenc --bands` writes) to cm only, threads to fse and to a
    banded CM image.
    """
    if _codec(codec) == "cm":
        return _ppmcodecs.cm_encode_file(data, progress, bands=bands, threads=threads)
    return _ppmcodecs.fse_encode_file(data, bool(astro), threads=threads)


def decompress_bytes(data, codec, *, max_pixels=None, max_bytes=None, progress=None, threads=0):
    """The file the program writes for a container: the PPM image
    ("P6\\n<width> <height>\\n255\\n" and the pixels) or the restored bytes.

    Limits as for cm_decode (max_bytes bounds the pixels or the restored
    bytes; the PPM header is not counted); progress (cm only) as for
    cm_decode, threads as for fse_decode (for CM, a banded container's
    bands). A CM data container damaged midway raises CodecError with the
    bytes restored so far in its `partial`.
    """
    if _codec(codec) == "cm":
        return _ppmcodecs.cm_decode_file(data, max_pixels, progress, max_bytes=max_bytes, threads=threads)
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


def _compress_owned(data, codec="cm", astro=False, *, progress=None, threads=0, bands=None):
    """compress_bytes for a bytearray nothing else uses meanwhile: a CM image
    is coded in place rather than from a copy (rearranged while it is coded
    and restored before this returns), so a large image is held once."""
    if _codec(codec) == "cm":
        return _ppmcodecs._cm_encode_file_in_place(data, progress, bands=bands, threads=threads)
    return _ppmcodecs.fse_encode_file(data, bool(astro), threads=threads)


def _check_destination(src, dst, overwrite):
    # Checked before anything is read or coded. The source is never the
    # output, whatever the name it is reached by (the same path, a hard link,
    # a symbolic link), even where replacing the name would leave its bytes
    # alone: such a call is a mistake.
    if not os.path.lexists(dst):
        return
    if os.path.exists(dst) and os.path.samefile(src, dst):
        raise shutil.SameFileError(
            f"the output {os.fsdecode(dst)!r} is the source file {os.fsdecode(src)!r}: choose another output"
        )
    if not overwrite:
        raise FileExistsError(errno.EEXIST, "output exists (pass overwrite=True to replace it)", os.fspath(dst))


def _fse_astro(src):
    # fsecodec's rule: astro mode when the input path contains "astro".
    path = os.fspath(src)
    return (b"astro" if isinstance(path, bytes) else "astro") in path


def compress_file(src, dst, codec="cm", *, overwrite=False, progress=None, threads=0, bands=None):
    """Writes to dst exactly the bytes `cmenc src dst` (codec "cm") or
    `fsecodec c src dst` (codec "fse") writes.

    fse follows fsecodec's astro rule: astro mode when the src path as given
    contains "astro" (folder names count). dst appears whole or not at all:
    the bytes go to a hidden temporary file beside it, reach the disk, and
    only then take its name, so a failure (a codec error, a full disk, a file
    size limit, Ctrl-C) leaves neither dst nor the temporary file, and the
    same call can simply be made again. An existing dst raises
    FileExistsError unless overwrite is true; a dst that is src itself (also
    through a link) raises shutil.SameFileError even then. progress, bands
    and threads as for compress_bytes.
    """
    _codec(codec)
    _check_destination(src, dst, overwrite)
    with open(src, "rb") as f:
        data = _read_owned(f)
    container = _compress_owned(data, codec, _fse_astro(src), progress=progress, threads=threads, bands=bands)
    del data
    write_atomically(dst, container, overwrite=overwrite)


def decompress_file(
    src, dst, codec=None, *, overwrite=False, max_pixels=None, max_bytes=None, progress=None, threads=0
):
    """Writes to dst exactly the bytes `cmdec src dst` or `fsecodec d src
    dst` writes.

    codec: "cm" or "fse"; None takes it from src's extension (.cm, .fsc).
    Limits, progress and threads as for decompress_bytes. dst appears whole
    or not at all, and is refused or replaced as by compress_file. Unlike
    cmdec, a CM data container damaged midway writes nothing: the bytes
    restored before the damage are in the CodecError's `partial`.
    """
    if codec is None:
        extension = os.path.splitext(os.fsdecode(src))[1].lower()
        codec = CODEC_OF_EXTENSION.get(extension)
        if codec is None:
            raise ValueError(
                f"cannot tell the codec of {os.fsdecode(src)!r} from its extension (.cm or .fsc): "
                "pass codec='cm' or codec='fse'"
            )
    _codec(codec)
    _check_destination(src, dst, overwrite)
    restored = decompress_bytes(
        _read(src), codec, max_pixels=max_pixels, max_bytes=max_bytes, progress=progress, threads=threads
    )
    write_atomically(dst, restored, overwrite=overwrite)
