"""What a container's header says, read without decoding anything."""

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
