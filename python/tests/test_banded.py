"""The banded CM container from Python: the bytes cmenc --bands writes, any
threads, decoding whole or by rows, the band table, Pillow, damage, and the
batch command's --cm-bands and verify --decode."""

import io
import json

import numpy as np
import pytest
from PIL import Image

import ppmcodecs
from ppmcodecs import batch

from support import ppm_file, random_image, run_program


@pytest.fixture(scope="module")
def image():
    return random_image(30, 41, seed=3)


@pytest.fixture(scope="module")
def banded(image):
    return ppmcodecs.cm_encode(image, bands=3, threads=1)


@pytest.mark.parametrize("bands", [1, 2, "auto", 4096])
def test_bytes_are_those_cmenc_writes(tmp_path, bin_dir, image, bands):
    (tmp_path / "in.ppm").write_bytes(ppm_file(image))
    run_program(bin_dir, "cmenc", "--bands", bands, tmp_path / "in.ppm", tmp_path / "out.cm")
    expected = (tmp_path / "out.cm").read_bytes()
    assert expected[:1] == b"B"
    for threads in (0, 1, 2):
        assert ppmcodecs.cm_encode(image, bands=bands, threads=threads) == expected
    assert ppmcodecs.compress_bytes(ppm_file(image), "cm", bands=bands) == expected
    ppmcodecs.compress_file(tmp_path / "in.ppm", tmp_path / "lib.cm", bands=bands, threads=2)
    assert (tmp_path / "lib.cm").read_bytes() == expected
    # Without bands, the plain container, byte for byte as before.
    assert ppmcodecs.cm_encode(image) == ppmcodecs.cm_encode(image, bands=None)
    assert ppmcodecs.cm_encode(image)[:1] == b"E"


def test_every_decoder_restores_it(tmp_path, image, banded):
    steps = []
    for threads in (0, 1, 2):
        assert (ppmcodecs.cm_decode(banded, threads=threads) == image).all()
    assert (ppmcodecs.cm_decode(banded, progress=lambda done, total: steps.append((done, total))) == image).all()
    assert steps[-1] == (90, 90) and all(a[0] <= b[0] for a, b in zip(steps, steps[1:]))
    assert ppmcodecs.decompress_bytes(banded, "cm") == ppm_file(image)
    (tmp_path / "a.cm").write_bytes(banded)
    ppmcodecs.decompress_file(tmp_path / "a.cm", tmp_path / "a.ppm")
    assert (tmp_path / "a.ppm").read_bytes() == ppm_file(image)
    assert ppmcodecs.cm_info(banded) == ("image", 41, 30, 0)
    bands = ppmcodecs.cm_bands(banded)
    assert [(b.first_row, b.rows) for b in bands] == [(0, 10), (10, 10), (20, 10)]
    assert bands[-1].offset + bands[-1].size == len(banded)
    assert ppmcodecs.cm_bands(ppmcodecs.cm_encode(image)) == []


@pytest.mark.parametrize("first,count", [(0, 1), (9, 2), (10, 10), (5, 25), (29, 1)])
def test_rows_decode_alone(image, banded, first, count):
    plain = ppmcodecs.cm_encode(image)
    for container in (banded, plain):
        rows = ppmcodecs.cm_decode(container, rows=(first, count))
        assert rows.shape == (count, 41, 3)
        assert (rows == image[first : first + count]).all()


@pytest.mark.parametrize(
    "call,error",
    [
        (lambda img: ppmcodecs.cm_encode(img, bands=0), ValueError),
        (lambda img: ppmcodecs.cm_encode(img, bands=4097), ValueError),
        (lambda img: ppmcodecs.cm_encode(img, bands="all"), ValueError),
        (lambda img: ppmcodecs.cm_encode(img, bands=2.0), TypeError),
        (lambda img: ppmcodecs.cm_encode(img, bands=True), TypeError),
        (lambda img: ppmcodecs.cm_decode(ppmcodecs.cm_encode(img[:2]), rows=(0, 3)), ppmcodecs.CodecError),
        (lambda img: ppmcodecs.cm_decode(ppmcodecs.cm_encode(img[:2]), rows=[0, 1]), TypeError),
        (lambda img: ppmcodecs.cm_decode(ppmcodecs.cm_encode(img[:2]), rows=(-1, 1)), ValueError),
    ],
)
def test_bad_arguments(image, call, error):
    with pytest.raises(error):
        call(image)


def test_damage_raises_and_returns_nothing(banded):
    bands = ppmcodecs.cm_bands(banded)
    flipped = bytearray(banded)
    flipped[bands[1].offset + 5] ^= 0x20
    cases = {
        "band": bytes(flipped),
        "table": banded[:5] + bytes([banded[5] ^ 1]) + banded[6:],
        "cut": banded[:-1],
    }
    for name, damaged in cases.items():
        with pytest.raises(ppmcodecs.CodecError) as caught:
            ppmcodecs.cm_decode(damaged)
        assert caught.value.status in (ppmcodecs.Status.DAMAGED_INPUT, ppmcodecs.Status.TRUNCATED_INPUT), name
    # Rows whose band is whole still decode.
    assert ppmcodecs.cm_decode(bytes(flipped), rows=(0, 10)).shape == (10, 41, 3)


def test_pillow_opens_and_saves_banded_files(tmp_path, image, banded):
    with Image.open(io.BytesIO(banded)) as opened:
        assert opened.size == (41, 30)
        assert (np.asarray(opened) == image).all()
    Image.fromarray(image).save(tmp_path / "saved.cm", bands=3)
    assert (tmp_path / "saved.cm").read_bytes() == banded
    with Image.open(tmp_path / "saved.cm") as opened:
        opened.verify()
    damaged = bytearray(banded)
    damaged[-4] ^= 0x08
    (tmp_path / "damaged.cm").write_bytes(damaged)
    with Image.open(tmp_path / "damaged.cm") as opened, pytest.raises(OSError):
        opened.verify()


def test_batch_cm_bands_and_verify_decode(tmp_path, monkeypatch, capsys, image):
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "a.ppm").write_bytes(ppm_file(image))
    (tmp_path / "src" / "b.txt").write_bytes(b"text stays the data kind\n")
    monkeypatch.chdir(tmp_path)
    assert batch.main(["compress", "src", "-o", "arc", "--cm-bands", "2", "--jobs", "1", "--verify", "--json"]) == 0
    capsys.readouterr()
    container = (tmp_path / "arc" / "src" / "a.ppm.cm").read_bytes()
    assert container == ppmcodecs.cm_encode(image, bands=2)
    assert (tmp_path / "arc" / "src" / "b.txt.cm").read_bytes()[:1] == b"e"
    assert batch.main(["verify", "arc", "--decode", "--jobs", "1", "--json"]) == 0
    capsys.readouterr()
    # A band whose pixels no longer match: the manifest's container hash
    # names it changed, and decoding names it undecodable by its checksum.
    damaged = bytearray(container)
    damaged[ppmcodecs.cm_bands(container)[0].offset + 3] ^= 0x01
    (tmp_path / "arc" / "src" / "a.ppm.cm").write_bytes(damaged)
    assert batch.main(["verify", "arc", "--decode", "--jobs", "1", "--json"]) == 1
    summary = json.loads(capsys.readouterr().out)
    assert summary["counts"]["undecodable"] == 1, summary
    [entry] = [f for f in summary["files"] if f["path"].endswith("a.ppm.cm")]
    assert "damaged" in entry["reason"], entry
    with pytest.raises(SystemExit):
        batch.main(["compress", "src", "-o", "arc2", "--cm-bands", "0"])
