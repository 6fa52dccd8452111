"""Every public call at the edges of size: zero, one and maximal sides,
empty results, both codecs and every kind, each file through the in-process
calls and through the batch command with one job. A side read from a file
must never reach a division or an empty buffer unchecked: the worst outcome
of any row is a CodecError (a failed file for the batch command)."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import ppmcodecs
from ppmcodecs import CodecError, Status
from support import program_output, random_image

PACKAGE_PARENT = str(pathlib.Path(ppmcodecs.__file__).resolve().parent.parent)
EXTENSION = {"cm": ".cm", "fse": ".fsc"}
# The batch command's default limits, also given to the in-process calls so
# that a row announcing a huge image is refused alike, before any memory.
LIMITS = {"max_pixels": 1 << 28, "max_bytes": 1 << 31}

# What a row's codec program does with the file: the program's own output
# is the reference ("program"), or the program cannot be run because it
# would take the announced size whole, and the call fails with this status.
PROGRAM = "program"


def _ppm(width, height, pixels=b""):
    return b"P6\n%d %d\n255\n" % (width, height) + pixels


WIDE = random_image(1, 65535, seed=11)  # the longest side fsecodec codes

# (name, codec, direction, file, expected): expected is PROGRAM or the
# status every call fails with.
CASES = [
    # Files to compress.
    ("empty file", "cm", "compress", b"", PROGRAM),
    ("empty file", "fse", "compress", b"", PROGRAM),
    ("zero width", "cm", "compress", _ppm(0, 2), PROGRAM),
    ("zero width", "fse", "compress", _ppm(0, 2), PROGRAM),
    ("zero height", "cm", "compress", _ppm(2, 0, b"xy"), PROGRAM),
    ("zero height", "fse", "compress", _ppm(2, 0, b"xy"), PROGRAM),
    ("one pixel", "cm", "compress", _ppm(1, 1, b"\x01\x02\x03"), PROGRAM),
    ("one pixel", "fse", "compress", _ppm(1, 1, b"\x01\x02\x03"), PROGRAM),
    ("65535 x 1", "cm", "compress", _ppm(65535, 1, WIDE.tobytes()), PROGRAM),
    ("65535 x 1", "fse", "compress", _ppm(65535, 1, WIDE.tobytes()), PROGRAM),
    ("1 x 65535", "fse", "compress", _ppm(1, 65535, WIDE.tobytes()), PROGRAM),
    ("65536 x 1", "fse", "compress", _ppm(65536, 1, WIDE.tobytes() + b"abc"), PROGRAM),
    ("2^32-1 x 1, pixels missing", "cm", "compress", _ppm(2**32 - 1, 1, b"abc"), PROGRAM),
    ("2^32-1 x 1, pixels missing", "fse", "compress", _ppm(2**32 - 1, 1, b"abc"), PROGRAM),
    ("2^32 x 1", "cm", "compress", _ppm(2**32, 1, b"abc"), PROGRAM),
    # CM containers.
    ("width 0", "cm", "decompress", b"\x45\x00\x05", Status.DAMAGED_INPUT),
    ("height 0", "cm", "decompress", b"\x45\x05\x00", Status.DAMAGED_INPUT),
    ("width 2^32", "cm", "decompress", b"\x45\x80\x80\x80\x80\x10\x01", Status.DAMAGED_INPUT),
    ("width and height 0", "cm", "decompress", b"\x45\x00\x00" + bytes(8), Status.DAMAGED_INPUT),
    ("1 x 1 without samples", "cm", "decompress", b"\x45\x01\x01", PROGRAM),
    ("empty data kind", "cm", "decompress", b"\x65\x80\x80", PROGRAM),
    ("data kind without a code", "cm", "decompress", b"\x65", PROGRAM),
    ("one byte of data", "cm", "decompress", ppmcodecs.cm_encode_bytes(b"x"), PROGRAM),
    ("2^32-1 x 1", "cm", "decompress", b"\x45\xff\xff\xff\xff\x0f\x01", Status.OVER_LIMIT),
    ("1 x 2^32-1", "cm", "decompress", b"\x45\x01\xff\xff\xff\xff\x0f", Status.OVER_LIMIT),
    ("65535 x 65535", "cm", "decompress", b"\x45\xff\xff\x03\xff\xff\x03\x12", Status.OVER_LIMIT),
    # fsecodec containers.
    ("empty pass-through", "fse", "decompress", bytes(5), PROGRAM),
    ("one byte passed through", "fse", "decompress", bytes(5) + b"x", PROGRAM),
    ("header of width 0", "fse", "decompress", b"\x00\x00\x05\x00\x00" + bytes(16), PROGRAM),
    ("header of height 0", "fse", "decompress", b"\x05\x00\x00\x00\x00" + bytes(16), PROGRAM),
    ("1 x 1", "fse", "decompress", ppmcodecs.fse_encode(np.zeros((1, 1, 3), np.uint8)), PROGRAM),
    ("1 x 1 astro", "fse", "decompress", ppmcodecs.fse_encode(np.ones((1, 1, 3), np.uint8), astro=True), PROGRAM),
    ("65535 x 65535", "fse", "decompress", b"\xff\xff\xff\xff\x00" + b"\x00\x00\x01\x00" * 4, Status.OVER_LIMIT),
]
IDS = [f"{codec} {direction}: {name}" for name, codec, direction, _, _ in CASES]


def _file_name(index, codec, direction):
    return f"case{index:02d}" + (".ppm" if direction == "compress" else EXTENSION[codec])


def _program_result(bin_dir, tmp_path, codec, direction, file):
    if codec == "cm":
        return program_output(bin_dir, tmp_path, "cmenc" if direction == "compress" else "cmdec", None, file)
    return program_output(bin_dir, tmp_path, "fsecodec", "c" if direction == "compress" else "d", file)


def _coded(call):
    """(bytes, None) of a call that succeeds, (None, status) of one that
    raises CodecError; anything else fails the test."""
    try:
        return call(), None
    except CodecError as error:
        return None, error.status


def _in_process(codec, direction, file, tmp_path):
    """The result of every in-process call for the file, all of which must
    agree: (bytes written, None) or (None, status)."""
    if direction == "compress":
        results = [_coded(lambda: ppmcodecs.compress_bytes(file, codec))]
        encode = ppmcodecs._ppmcodecs.cm_encode_file if codec == "cm" else ppmcodecs._ppmcodecs.fse_encode_file
        results.append(_coded(lambda: encode(file)))
    else:
        results = [_coded(lambda: ppmcodecs.decompress_bytes(file, codec, **LIMITS))]
        decode = ppmcodecs.cm_decode if codec == "cm" else ppmcodecs.fse_decode
        content, status = _coded(lambda: decode(file, **LIMITS))
        if isinstance(content, np.ndarray):
            height, width, _ = content.shape
            assert height >= 1 and width >= 1 and content.dtype == np.uint8
            content = b"P6\n%d %d\n255\n" % (width, height) + content.tobytes()
        results.append((content, status))
        info = ppmcodecs.cm_info if codec == "cm" else ppmcodecs.fse_info
        header, info_status = _coded(lambda: info(file))
        if status is None:
            assert info_status is None
            if header.kind == "image":
                assert content.startswith(b"P6\n%d %d\n" % (header.width, header.height))
        elif status != Status.OVER_LIMIT:
            assert info_status in (None, status)
    src, dst = tmp_path / "in-process-src", tmp_path / "in-process-dst"
    src.write_bytes(file)
    dst.unlink(missing_ok=True)
    call = ppmcodecs.compress_file if direction == "compress" else ppmcodecs.decompress_file
    options = {} if direction == "compress" else LIMITS
    _, status = _coded(lambda: call(src, dst, codec=codec, **options))
    results.append((dst.read_bytes() if status is None else None, status))
    if status is not None:
        assert not dst.exists()
    assert all(result == results[0] for result in results), results
    return results[0]


@pytest.mark.parametrize("index", range(len(CASES)), ids=IDS)
def test_every_call_takes_the_edges_of_size(bin_dir, tmp_path, index):
    name, codec, direction, file, expected = CASES[index]
    written, status = _in_process(codec, direction, file, tmp_path)
    if expected == PROGRAM:
        reference = _program_result(bin_dir, tmp_path, codec, direction, file)
        assert written == reference
        assert (status is None) == (reference is not None)
    else:
        assert (written, status) == (None, expected)
    if direction == "compress" and written is not None:
        # What was written decodes through every decoder to what the
        # program restores.
        restored, _ = _in_process(codec, "decompress", written, tmp_path)
        assert restored == _program_result(bin_dir, tmp_path, codec, "decompress", written)


@pytest.mark.parametrize("direction", ["compress", "decompress"])
@pytest.mark.parametrize("codec", ["cm", "fse"])
def test_the_batch_command_takes_the_edges_of_size(tmp_path, codec, direction):
    src = tmp_path / "src"
    src.mkdir()
    rows = [(i, case) for i, case in enumerate(CASES) if case[1] == codec and case[2] == direction]
    for index, (_, _, _, file, _) in rows:
        (src / _file_name(index, codec, direction)).write_bytes(file)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([PACKAGE_PARENT, os.environ.get("PYTHONPATH", "")]))
    args = [direction, "src", "-o", "out", "--jobs", "1"] + (["--codec", codec] if direction == "compress" else [])
    run = subprocess.run([sys.executable, "-m", "ppmcodecs", *args], cwd=tmp_path, env=env, capture_output=True,
                         text=True, timeout=600)
    assert run.returncode in (0, 1) and "Traceback" not in run.stderr, run.stderr
    failures = 0
    for index, (_, _, _, file, _) in rows:
        name = _file_name(index, codec, direction)
        out = name + EXTENSION[codec] if direction == "compress" else name[: -len(EXTENSION[codec])]
        out = tmp_path / "out" / "src" / out
        written, status = _in_process(codec, direction, file, tmp_path)
        assert (out.read_bytes() if out.exists() else None) == written, (name, status)
        failures += status is not None
    assert run.returncode == (1 if failures else 0), run.stderr
