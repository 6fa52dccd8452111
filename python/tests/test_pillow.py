"""The Pillow plugins: .cm and .fsc files open as RGB images and save from
them, other formats are left to their own plugins."""

import io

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
        # Pillow reads a few bytes to guess the format; the pixels are not
        # decoded (nor all read) before load().
        assert f.bytes_read < len(data) // 2
        opened.load()
        np.testing.assert_array_equal(np.asarray(opened), image)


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


def test_load_reports_damage(tmp_path):
    data = bytearray(ppmcodecs.fse_encode(random_image(40, 50)))
    path = tmp_path / "damaged.fsc"
    # The first chunk header stays, its payload goes: open succeeds, load fails.
    kind = data[5] | data[6] << 8
    end = 9 + (kind if kind >= 2 else 1)
    path.write_bytes(bytes(data[:9]) + bytes(end - 9) + bytes(data[end:]))
    with Image.open(path) as image:
        with pytest.raises((ppmcodecs.CodecError, OSError)):
            image.load()
