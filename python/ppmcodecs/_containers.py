"""What a container's or a PPM file's header says, read without decoding anything."""

import collections

from . import _ppmcodecs

ContainerInfo = collections.namedtuple("ContainerInfo", "kind width height size")
ContainerInfo.__doc__ = """What a container holds, from its header alone.

kind: "image" or "bytes" (CM data kind, fsecodec pass-through).
width, height: the image's sides (0 for bytes).
size: for bytes, the restored size when the header tells it (fsecodec
pass-through), else 0."""


def cm_info(data):
    """ContainerInfo of a CM container (bytes-like); CodecError when its
    header cannot be read."""
    return ContainerInfo(*_ppmcodecs.cm_info(data))


def fse_info(data):
    """ContainerInfo of an fsecodec container (bytes-like); CodecError when
    its header cannot be read."""
    return ContainerInfo(*_ppmcodecs.fse_info(data))


def fse_check(data):
    """Checks an fsecodec container's structure (its header, and every chunk
    header against the planes it announces) without decoding anything; raises
    CodecError with the status decoding gives for the first fault found.
    Damage inside an FSE block is only found by decoding."""
    _ppmcodecs.fse_check(data)


PpmInfo = collections.namedtuple("PpmInfo", "width height pixel_offset")
PpmInfo.__doc__ = """Where a PPM file's image lies: its sides, and the offset of its first pixel
byte (width x height x 3 bytes follow there)."""


def ppm_info(data):
    """PpmInfo of a binary PPM file (bytes-like), its header read as fsecodec
    reads it; CodecError with status NOT_PPM, PPM_UNSUPPORTED, PPM_TRUNCATED
    or IMAGE_TOO_LARGE saying why a file holds no image."""
    return PpmInfo(*_ppmcodecs.ppm_info(data))


BandInfo = collections.namedtuple("BandInfo", "first_row rows offset size checksum")
BandInfo.__doc__ = """One band of a banded CM container, from its table.

first_row, rows: the image rows it holds.
offset, size: where its coded bytes lie in the container.
checksum: the XXH64 (seed 0) of its pixels as the PPM file holds them."""


def cm_bands(data):
    """The BandInfo of every band of a banded CM container (bytes-like), an
    empty list for a plain one; CodecError when the table is damaged."""
    return [BandInfo(*band) for band in _ppmcodecs.cm_bands(data)]
