"""ppmcodecs: lossless compression of 8-bit RGB images, two codecs.

CM (context mixing, smallest files, about a megabyte per second):
    data = cm_encode(image)          # (height, width, 3) uint8 array -> bytes
    image = cm_decode(data)          # -> array (or bytes for the data kind)
    data = cm_encode(image, bands="auto")   # in bands, coded on every core
    top = cm_decode(data, rows=(0, 100))    # some rows, from their bands
fsecodec (hundreds of megabytes per second):
    data = fse_encode(image)         # astro=True for astro mode
    image = fse_decode(data)         # -> array (or bytes for pass-through)
Whole files, byte for byte what the cmenc/cmdec and fsecodec programs write:
    compress_file(src, dst, codec="cm"), decompress_file(src, dst)
    compress_bytes(data, codec), decompress_bytes(data, codec)
The file calls write dst whole or not at all, refuse an existing dst unless
overwrite=True, and never write over their source.

Every codec failure raises CodecError (a ValueError) with the library's
message and status. Decoders take max_pixels (width x height) and max_bytes
(width x height x 3 for an image, else the restored bytes): set them for
files from strangers. Importing the package registers Pillow plugins for .cm
and .fsc files when Pillow is installed.
"""

from ._errors import CodecError, Status
from ._ppmcodecs import __version__, cm_decode, cm_encode, cm_encode_bytes, fse_decode, fse_encode
from ._containers import BandInfo, ContainerInfo, PpmInfo, cm_bands, cm_info, fse_check, fse_info, ppm_info
from ._files import compress_bytes, compress_file, decompress_bytes, decompress_file

__all__ = [
    "BandInfo",
    "CodecError",
    "ContainerInfo",
    "PpmInfo",
    "Status",
    "__version__",
    "cm_bands",
    "cm_decode",
    "cm_encode",
    "cm_encode_bytes",
    "cm_info",
    "compress_bytes",
    "compress_file",
    "decompress_bytes",
    "decompress_file",
    "fse_decode",
    "fse_check",
    "fse_encode",
    "fse_info",
    "ppm_info",
]

try:
    import PIL.Image  # noqa: F401
except ImportError:  # the codecs work without Pillow
    pass
else:
    from . import _pillow

    _pillow.register()
