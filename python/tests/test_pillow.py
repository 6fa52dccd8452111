"""The Pillow plugins: .cm and .fsc files open as RGB images and save from
them, other formats are left to their own plugins."""

import io
import os
import re
import struct
import warnings

import numpy as np
import pytest
from PIL import Image, UnidentifiedImageError

import ppmcodecs
from support import random_image, read_ppm

FORMATS = {".cm": ("CM", ppmcodecs.cm_encode), ".fsc": ("FSC", ppmcodecs.fse_encode)}


@pytest.fixture
def small():
    return random_image(21, 34, seed=11)


@pytest.mark.parametrize("extension", FORMATS)
def test_save_and_open_by_name(small, tmp_path, extension):
    name, encode = FORMATS[extension]
    path = tmp_path / ("image" + extension)
    Image.fromarray(small).save(path)
    assert path.read_bytes() == encode(small)
    with Image.open(path) as image:
        assert (image.format, image.mode, image.size) == (name, "RGB", (34, 21))
        np.testing.assert_array_equal(np.asarray(image), small)
    # A str path and an open file (named) as well.
    with Image.open(str(path)) as image, open(path, "rb") as f, Image.open(f) as from_file:
        np.testing.assert_array_equal(np.asarray(image), np.asarray(from_file))


def test_sample_through_pillow(sample_ppm, tmp_path):
    with Image.open(sample_ppm) as ppm:
        for extension in FORMATS:
            ppm.save(tmp_path / ("chelsea" + extension))
            with Image.open(tmp_path / ("chelsea" + extension)) as image:
                np.testing.assert_array_equal(np.asarray(image), read_ppm(sample_ppm))


def test_astro_save_parameter(small, tmp_path):
    Image.fromarray(small).save(tmp_path / "a.fsc", astro=True)
    assert (tmp_path / "a.fsc").read_bytes() == ppmcodecs.fse_encode(small, astro=True)
    with Image.open(tmp_path / "a.fsc") as image:
        np.testing.assert_array_equal(np.asarray(image), small)


@pytest.mark.parametrize("extension", FORMATS)
@pytest.mark.parametrize("mode", ["RGBA", "L", "P", "1", "I;16", "CMYK"])
def test_only_rgb_is_saved_unless_converted(small, tmp_path, extension, mode):
    image = Image.fromarray(small).convert(mode) if mode != "I;16" else Image.new("I;16", (5, 4))
    with pytest.raises(ValueError, match="convert=True"):
        image.save(tmp_path / ("x" + extension))
    image.save(tmp_path / ("x" + extension), convert=True)
    with Image.open(tmp_path / ("x" + extension)) as saved:
        np.testing.assert_array_equal(np.asarray(saved), np.asarray(image.convert("RGB")))


@pytest.mark.parametrize(
    "extension, container, words",
    [
        (".cm", ppmcodecs.cm_encode_bytes(b"some text"), "data"),
        (".fsc", ppmcodecs.compress_bytes(b"some text", "fse"), "pass-through"),
    ],
)
def test_containers_of_bytes_are_not_images(tmp_path, extension, container, words):
    path = tmp_path / ("notes" + extension)
    path.write_bytes(container)
    with pytest.raises(ValueError, match=words):
        Image.open(path)


class CountingReader(io.BytesIO):
    """A nameless file object that counts the bytes read from it."""

    def __init__(self, data):
        super().__init__(data)
        self.bytes_read = 0

    def read(self, size=-1):
        data = super().read(size)
        self.bytes_read += len(data)
        return data


@pytest.mark.parametrize("extension", FORMATS)
def test_nameless_files_open_from_the_header_and_decode_on_load(extension):
    name, encode = FORMATS[extension]
    image = random_image(200, 300, seed=2)
    data = encode(image)
    f = CountingReader(data)
    with Image.open(f) as opened:
        assert (opened.format, opened.size) == (name, (300, 200))
        # Pillow reads a few bytes to guess the format. A CM container is
        # not all read before load(); an fsecodec one is read whole, for its
        # chunk headers, and not again. Neither is decoded before load().
        read_at_open = f.bytes_read
        if name == "CM":
            assert read_at_open < len(data) // 2
        opened.load()
        np.testing.assert_array_equal(np.asarray(opened), image)
        if name == "FSC":
            assert read_at_open >= len(data) and f.bytes_read == read_at_open


def _other_formats():
    image = Image.fromarray(random_image(13, 17, seed=4))
    formats = {}
    for name in ("PNG", "BMP", "TIFF", "GIF", "PPM", "WEBP", "TGA", "JPEG2000"):
        out = io.BytesIO()
        try:
            image.save(out, format=name, **({"lossless": True} if name == "WEBP" else {}))
        except (KeyError, OSError):
            continue  # not built into this Pillow
        formats[name] = out.getvalue()
    return formats


OTHER_FORMATS = _other_formats()


@pytest.mark.parametrize("name", OTHER_FORMATS)
def test_other_formats_keep_their_own_plugins(tmp_path, name):
    data = OTHER_FORMATS[name]
    with Image.open(io.BytesIO(data)) as image:
        assert image.format == name
    # Under a .fsc name as well: their bytes are no fsecodec container.
    path = tmp_path / "misnamed.fsc"
    path.write_bytes(data)
    with Image.open(path) as image:
        assert image.format == name


def test_random_bytes_are_no_image():
    rng = np.random.default_rng(8)
    for size in (5, 16, 100, 10_000):
        data = bytes(rng.integers(0, 256, size, dtype=np.uint8))
        data = b"\x10\x00\x10\x00\x00" + data[5:]  # a plausible fsecodec header
        with pytest.raises(UnidentifiedImageError):
            Image.open(io.BytesIO(data))


FSC = ppmcodecs.fse_encode(random_image(40, 50, seed=6))
FIRST_CHUNK = struct.unpack_from("<HH", FSC, 5)


def _library_refusal(extension, data):
    """The library's message for a container it refuses at open."""
    try:
        if extension == ".cm":
            ppmcodecs.cm_info(data)
        else:
            ppmcodecs.fse_check(data)
    except ppmcodecs.CodecError as error:
        return str(error)
    raise AssertionError("the library takes the container")


@pytest.mark.parametrize(
    "name, data, words",
    [
        ("cut.fsc", FSC[:3], "truncated"),
        ("cut.fsc", FSC[:9], "truncated"),
        ("cut.fsc", FSC[: len(FSC) // 2], "truncated"),
        ("cut.fsc", FSC[:-1], "truncated"),
        ("bad.fsc", FSC[:5] + struct.pack("<HH", FIRST_CHUNK[0], 0) + FSC[9:], "damaged"),
        ("bad.fsc", FSC[:5] + struct.pack("<HH", FIRST_CHUNK[0], 65535) + FSC[9:], "damaged"),
        ("cut.cm", b"E\x80", "truncated"),
        ("bad.cm", b"E" + b"\x80" * 6, "damaged"),
        ("bad.cm", b"E\x00\x05" + bytes(20), "damaged"),
    ],
    ids=["within the header", "within a chunk header", "halfway", "last byte", "chunk length 0",
         "chunk length past the plane", "cm within a size", "cm size too long", "cm width 0"],
)
def test_truncated_and_damaged_containers_say_so(tmp_path, name, data, words):
    path = tmp_path / name
    path.write_bytes(data)
    message = _library_refusal(os.path.splitext(name)[1], data)
    assert words in message
    with pytest.raises(UnidentifiedImageError, match=re.escape(f"container is refused: {message}")):
        Image.open(path)


def _fsc_of_chunks(width, height, lengths, flags=0):
    """An fsecodec container whose planes are cut into run chunks of the given
    lengths (the last repeated to fill each plane)."""
    chunks = b""
    for plane in range(3):
        left = width * height
        for i in range(left):
            if not left:
                break
            length = min(left, lengths[min(i, len(lengths) - 1)])
            chunks += struct.pack("<HHB", 1, length, 17 * plane + i % 5)
            left -= length
    return struct.pack("<HHB", width, height, flags) + chunks


@pytest.mark.parametrize(
    "flags, lengths",
    [(0xF0, [60000]), (0x31, [60000]), (0, [65535]), (0, [60001, 65535]), (0x80, [64000, 1])],
    ids=["flag bits 4-7", "flag bits 4-5 and astro", "chunks of 65535", "chunks of 60001 and 65535",
         "flag bit 7, a chunk of 64000"],
)
def test_opens_every_container_the_library_decodes(tmp_path, flags, lengths):
    # Flag bits the format leaves unused and chunks longer than the encoder
    # cuts are the format's all the same: the library decodes them, so
    # Pillow opens them, by name and nameless, to the library's pixels.
    data = _fsc_of_chunks(300, 400, lengths, flags)
    expected = ppmcodecs.fse_decode(data)
    path = tmp_path / "unusual.fsc"
    path.write_bytes(data)
    for source in (path, io.BytesIO(data)):
        with Image.open(source) as image:
            assert (image.format, image.size) == ("FSC", (300, 400))
            np.testing.assert_array_equal(np.asarray(image), expected)


@pytest.mark.parametrize("extension", FORMATS)
def test_verify_and_load_decode(tmp_path, small, extension):
    name, encode = FORMATS[extension]
    path = tmp_path / ("image" + extension)
    path.write_bytes(encode(small))
    with Image.open(path) as image:
        image.verify()
    with Image.open(path) as image:
        np.testing.assert_array_equal(np.asarray(image), small)


def _fsc_of_runs(width, height):
    """An fsecodec container of run chunks: a few bytes per 60000 samples."""
    chunks = b""
    for _ in range(3):
        left = width * height
        full, rest = divmod(left, 60000)
        chunks += (struct.pack("<HH", 1, 60000) + b"\0") * full
        chunks += struct.pack("<HH", 1, rest) + b"\0" if rest else b""
    return struct.pack("<HHB", width, height, 0) + chunks


@pytest.mark.parametrize(
    "extension, data",
    # A CM image header announcing 65535 x 65535, and 20000 x 20000 in run chunks.
    [(".cm", b"E\xff\xff\x03\xff\xff\x03"), (".fsc", _fsc_of_runs(20000, 20000))],
    ids=["cm", "fsc"],
)
def test_pillows_bomb_check_applies_at_open(tmp_path, monkeypatch, extension, data):
    # A few bytes announce more pixels than Image.MAX_IMAGE_PIXELS allows:
    # refused at open, before anything is decoded.
    path = tmp_path / ("bomb" + extension)
    path.write_bytes(data)
    with pytest.raises(Image.DecompressionBombError):
        Image.open(path)
    # The check follows the setting: a warning past it, an error past twice it.
    Image.fromarray(random_image(20, 30)).save(path)
    for limit, outcome in ((600, None), (500, Image.DecompressionBombWarning), (200, Image.DecompressionBombError)):
        monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", limit)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            if outcome is None:
                Image.open(path).close()
            else:
                with pytest.raises(outcome):
                    Image.open(path)


def test_load_reports_damage(tmp_path):
    data = bytearray(ppmcodecs.fse_encode(random_image(40, 50)))
    path = tmp_path / "damaged.fsc"
    # The first chunk header stays, its payload goes: open succeeds, decoding
    # (load, and verify as well) finds the damaged FSE block.
    kind = data[5] | data[6] << 8
    end = 9 + (kind if kind >= 2 else 1)
    path.write_bytes(bytes(data[:9]) + bytes(end - 9) + bytes(data[end:]))
    for step in ("load", "verify"):
        with Image.open(path) as image:
            with pytest.raises(OSError, match="FSC container is damaged") as raised:
                getattr(image, step)()
            assert isinstance(raised.value.__cause__, ppmcodecs.CodecError)
