"""The ppmcodecs module: round trips, byte identity with the programs, the
file-level rules, errors and limits, progress, cancelling and threads."""

import concurrent.futures
import errno
import os
import pathlib
import pickle
import re
import shutil
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import ppmcodecs
from ppmcodecs import CodecError, Status
from support import ppm_file, program_output, random_image, read_ppm, resident_bytes

REPO = pathlib.Path(__file__).resolve().parents[2]

ENCODERS = {
    "cm": ppmcodecs.cm_encode,
    "fse": ppmcodecs.fse_encode,
    "fse-astro": lambda image: ppmcodecs.fse_encode(image, astro=True),
}
DECODERS = {"cm": ppmcodecs.cm_decode, "fse": ppmcodecs.fse_decode, "fse-astro": ppmcodecs.fse_decode}

# Corpus images the CM round trip is run on: CM codes about a megabyte per
# second, so the photographs are left to the fast codec.
CM_CORPUS_LIMIT = 100_000


HEADER = REPO / "include" / "ppmcodecs" / "ppmcodecs.h"


def test_version_is_the_librarys():
    assert ppmcodecs.__version__ == re.search(r'#define PPMC_VERSION_STRING "([^"]+)"', HEADER.read_text())[1]


def test_status_names_every_status_of_the_header():
    # The values come from the header when the module is compiled; a status
    # added to the header must be named by the module too.
    body = re.search(r"typedef enum ppmc_status \{(.*?)\} ppmc_status;", HEADER.read_text(), re.S)[1]
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    declared = {name: int(value) for name, value in re.findall(r"PPMC_(\w+) = (\d+)", body)}
    assert declared and {status.name: status.value for status in Status} == declared


# ------------------------------------------------------------- round trips


@pytest.mark.parametrize("codec", ENCODERS)
@pytest.mark.parametrize("shape", [(1, 1), (1, 37), (37, 1), (2, 2), (5, 7), (31, 29)])
def test_generated_images_round_trip(codec, shape):
    image = random_image(*shape, seed=sum(shape))
    decoded = DECODERS[codec](ENCODERS[codec](image))
    assert decoded.dtype == np.uint8 and decoded.shape == image.shape
    assert decoded.flags.c_contiguous and decoded.flags.writeable
    np.testing.assert_array_equal(decoded, image)


def _views():
    base = random_image(24, 30, seed=7)
    return {
        "every other row, every third column": base[::2, ::3],
        "a band of columns (rows further apart than they are long)": base[:, 5:17],
        "upside down": base[::-1],
        "mirrored": base[:, ::-1],
        "channels reversed": base[..., ::-1],
        "transposed": base.transpose(1, 0, 2),
        "Fortran order": np.asfortranarray(base),
        "one pixel broadcast": np.broadcast_to(np.array([10, 200, 30], np.uint8), (4, 6, 3)),
        "read-only": np.frombuffer(base.tobytes(), np.uint8).reshape(base.shape),
        "one row of a slice": base[3:4, ::2],
        "one column of a slice": base[::3, 4:5],
    }


@pytest.mark.parametrize("codec", ENCODERS)
@pytest.mark.parametrize("view", _views().items(), ids=list(_views()))
def test_any_strides_code_the_pixels_they_show(codec, view):
    _, image = view
    data = ENCODERS[codec](image)
    assert data == ENCODERS[codec](np.ascontiguousarray(image))
    np.testing.assert_array_equal(DECODERS[codec](data), image)


def test_sample_round_trips_with_both_codecs(sample_ppm):
    image = read_ppm(sample_ppm)
    for codec in ENCODERS:
        np.testing.assert_array_equal(DECODERS[codec](ENCODERS[codec](image)), image)


def test_corpus_round_trips(corpus_dir):
    for path in sorted(corpus_dir.glob("*.ppm")):
        file = path.read_bytes()
        for codec in ("fse", "cm") if len(file) <= CM_CORPUS_LIMIT else ("fse",):
            restored = ppmcodecs.decompress_bytes(ppmcodecs.compress_bytes(file, codec), codec)
            image = read_ppm(path)
            assert restored == ppm_file(image), f"{path.name} with {codec}"


# ------------------------------------------------- the programs' own bytes


def test_image_containers_are_the_programs(bin_dir, sample_ppm, tmp_path):
    image = read_ppm(sample_ppm)
    file = sample_ppm.read_bytes()
    cm = program_output(bin_dir, tmp_path, "cmenc", None, file)
    assert ppmcodecs.cm_encode(image) == cm
    assert ppmcodecs.compress_bytes(file, "cm") == cm
    assert ppmcodecs.decompress_bytes(cm, "cm") == program_output(bin_dir, tmp_path, "cmdec", None, cm)
    for name, astro in (("plain/input", False), ("astro/input", True)):
        fsc = program_output(bin_dir, tmp_path, "fsecodec", "c", file, name)
        assert ppmcodecs.fse_encode(image, astro=astro) == fsc, name
        assert ppmcodecs.compress_bytes(file, "fse", astro=astro) == fsc, name
        assert ppmcodecs.decompress_bytes(fsc, "fse") == program_output(bin_dir, tmp_path, "fsecodec", "d", fsc)


# Files at the edges of what the programs take as an image. Each is compared
# with the program's own output (or its failure).
PIXELS = bytes(range(18))
PROGRAM_INPUTS = {
    "plain": b"P6\n3 2\n255\n" + PIXELS,
    "other separators": b"P6\n3\t2\r255\n" + PIXELS,
    "bytes after the pixels": b"P6\n3 2\n255\n" + PIXELS + b"trailing",
    "too few pixels": b"P6\n3 2\n255\n" + PIXELS[:-1],
    "digit-like bytes 0x3a-0x3f": b"P6\n1: 1\n255\n" + bytes(range(60)),  # width 1*10 + 10
    "zero width": b"P6\n0 2\n255\n" + PIXELS,
    "a comment": b"P6\n# comment\n3 2\n255\n" + PIXELS,
    "leading space": b"P6\n 3 2\n255\n" + PIXELS,
    "maximum value 65535": b"P6\n3 2\n65535\n" + PIXELS * 2,
    "PGM": b"P5\n3 2\n255\n" + PIXELS[:6],
    "header only": b"P6\n3 2\n255\n",
    "magic only": b"P6\n",
    "text": b"just some text, not an image\n" * 20,
    "empty": b"",
    "huge announced size": b"P6\n99999999 99999999\n255\n" + PIXELS,
}


@pytest.mark.parametrize("codec", ["cm", "fse"])
@pytest.mark.parametrize("name", PROGRAM_INPUTS)
def test_files_are_coded_as_the_programs_code_them(bin_dir, tmp_path, codec, name):
    file = PROGRAM_INPUTS[name]
    program, mode = ("cmenc", None) if codec == "cm" else ("fsecodec", "c")
    expected = program_output(bin_dir, tmp_path, program, mode, file)
    if expected is None:
        with pytest.raises(CodecError):
            ppmcodecs.compress_bytes(file, codec)
        return
    assert ppmcodecs.compress_bytes(file, codec) == expected
    program, mode = ("cmdec", None) if codec == "cm" else ("fsecodec", "d")
    assert ppmcodecs.decompress_bytes(expected, codec) == program_output(bin_dir, tmp_path, program, mode, expected)


# ------------------------------------------------ data kind, pass-through


def _one_of_two(data):
    """A memoryview that is not contiguous and shows exactly data."""
    return memoryview(bytes(np.repeat(np.frombuffer(data, np.uint8), 2)))[::2]


BYTES_LIKE = {
    "bytes": lambda b: b,
    "bytearray": bytearray,
    "memoryview": memoryview,
    "uint8 array": lambda b: np.frombuffer(b, np.uint8).reshape(-1, 1),
    "strided memoryview": _one_of_two,
}


@pytest.mark.parametrize("kind", BYTES_LIKE)
def test_bytes_like_inputs_are_read_as_their_bytes(kind):
    wrap = BYTES_LIKE[kind]
    data = b"ppmcodecs data kind, " * 8
    assert ppmcodecs.cm_encode_bytes(wrap(data)) == ppmcodecs.cm_encode_bytes(data)
    assert ppmcodecs.compress_bytes(wrap(data), "fse") == ppmcodecs.compress_bytes(data, "fse")
    assert ppmcodecs.cm_decode(wrap(ppmcodecs.cm_encode_bytes(data))) == data
    image = random_image(3, 4)
    assert ppmcodecs.fse_decode(wrap(ppmcodecs.fse_encode(image))).tolist() == image.tolist()


@pytest.mark.parametrize("data", [b"", b"x", bytes(range(256)) * 300], ids=["empty", "one byte", "76800 bytes"])
def test_data_kind_and_pass_through_restore_bytes(data):
    container = ppmcodecs.cm_encode_bytes(data)
    assert container[:1] == b"e"
    restored = ppmcodecs.cm_decode(container)
    assert type(restored) is bytes and restored == data
    assert ppmcodecs.cm_info(container).kind == "bytes"

    stored = ppmcodecs.compress_bytes(data, "fse")
    assert stored == bytes(5) + data
    restored = ppmcodecs.fse_decode(stored)
    assert type(restored) is bytes and restored == data
    assert ppmcodecs.fse_info(stored) == ("bytes", 0, 0, len(data))


def test_empty_data_container():
    assert ppmcodecs.cm_encode_bytes(b"") == b"\x65\x80\x80"


def test_data_kind_is_the_programs(bin_dir, tmp_path):
    data = b"not a PPM file " * 1000
    assert ppmcodecs.cm_encode_bytes(data) == program_output(bin_dir, tmp_path, "cmenc", None, data)


def _damaged_data_container():
    """A data container whose LZW stream turns out impossible midway, found
    by deterministic damage to a real one."""
    original = ppmcodecs.cm_encode_bytes(bytes(range(256)) * 8 + b"tail" * 100)
    rng = np.random.default_rng(1)
    for _ in range(2000):
        damaged = bytearray(original)
        damaged[int(rng.integers(len(original) // 4, len(original)))] ^= int(rng.integers(1, 256))
        try:
            ppmcodecs.cm_decode(bytes(damaged))
        except CodecError as error:
            if error.status == Status.DAMAGED_INPUT and error.partial:
                return bytes(damaged), error.partial
    pytest.fail("no damage found that the LZW decoder detects midway")


def test_damaged_data_keeps_what_cmdec_keeps(bin_dir, tmp_path):
    # cmdec keeps the bytes restored before the damage in its output; the
    # file call writes nothing and hands them over in the error.
    damaged, partial = _damaged_data_container()
    src, dst = tmp_path / "damaged.cm", tmp_path / "restored"
    src.write_bytes(damaged)
    with pytest.raises(CodecError) as raised:
        ppmcodecs.decompress_file(src, dst)
    assert raised.value.partial == partial
    assert os.listdir(tmp_path) == ["damaged.cm"]
    with pytest.raises(CodecError):
        ppmcodecs.decompress_bytes(damaged, "cm")
    result = program_output(bin_dir, tmp_path, "cmdec", None, damaged)
    assert result is None and (tmp_path / "input.out").read_bytes() == partial


# --------------------------------------------------------- file-level calls


def test_compress_file_and_decompress_file(bin_dir, sample_ppm, tmp_path):
    for codec, extension, program in (("cm", ".cm", "cmenc"), ("fse", ".fsc", "fsecodec")):
        coded = tmp_path / ("sample" + extension)
        ppmcodecs.compress_file(sample_ppm, coded, codec=codec)
        mode = None if codec == "cm" else "c"
        assert coded.read_bytes() == program_output(bin_dir, tmp_path, program, mode, sample_ppm.read_bytes())
        for restored, kwargs in ((tmp_path / f"{codec}-by-extension.ppm", {}),
                                 (tmp_path / f"{codec}-named.ppm", {"codec": codec})):
            ppmcodecs.decompress_file(str(coded), str(restored), **kwargs)
            assert restored.read_bytes() == ppm_file(read_ppm(sample_ppm))


def test_cm_coding_in_place_restores_the_buffer_and_locks_it():
    # compress_file and the batch command code the bytearray they read in
    # place: it must come back unchanged, also when the coding is cancelled,
    # and cannot be resized while the coder works on it.
    image = random_image(40, 30)
    for data in (ppm_file(image), b"not an image"):
        buffer = bytearray(data)
        assert ppmcodecs._ppmcodecs._cm_encode_file_in_place(buffer) == ppmcodecs.compress_bytes(data)
        assert buffer == data
    buffer = bytearray(ppm_file(image))
    with pytest.raises(BufferError):
        ppmcodecs._ppmcodecs._cm_encode_file_in_place(buffer, lambda done, total: buffer.append(0))
    assert buffer == ppm_file(image)
    with pytest.raises(TypeError):
        ppmcodecs._ppmcodecs._cm_encode_file_in_place(bytes(buffer))


def test_fse_mode_follows_the_source_path_as_given(tmp_path, monkeypatch):
    # Relative paths, so that nothing above tmp_path can bring "astro" in.
    monkeypatch.chdir(tmp_path)
    image = random_image(9, 11)
    file = ppm_file(image)
    for src, astro in (("astronomy/a.ppm", True), ("x/astro.ppm", True), ("x/Astro.ppm", False),
                       ("x/plain.ppm", False)):
        pathlib.Path(src).parent.mkdir(exist_ok=True)
        pathlib.Path(src).write_bytes(file)
        for path in (src, pathlib.Path(src), os.fsencode(src)):
            ppmcodecs.compress_file(path, "out.fsc", codec="fse")
            assert pathlib.Path("out.fsc").read_bytes() == ppmcodecs.fse_encode(image, astro=astro), (src, path)
            os.unlink("out.fsc")


def _file_call(directory, direction, codec):
    """Writes the source of compress_file or decompress_file of codec in
    directory: (its name, its bytes, the bytes the call writes, call(dst, **kwargs))."""
    image = ppm_file(random_image(48, 64, seed=5))
    container = ppmcodecs.compress_bytes(image, codec)
    if direction == "compress":
        src, data, expected = "image.ppm", image, container
    else:
        src, data, expected = "image" + {"cm": ".cm", "fse": ".fsc"}[codec], container, image
    (directory / src).write_bytes(data)
    call = getattr(ppmcodecs, direction + "_file")
    return src, data, expected, lambda dst, **kwargs: call(directory / src, dst, codec=codec, **kwargs)


FILE_CALLS = [(direction, codec) for direction in ("compress", "decompress") for codec in ("cm", "fse")]


@pytest.mark.parametrize("direction, codec", FILE_CALLS)
def test_a_file_size_limit_leaves_nothing_and_a_retry_works(tmp_path, direction, codec):
    # The write fails midway (EFBIG, as for a full disk): no output, no
    # temporary file, and the same call succeeds once there is room.
    limit = 4096
    src, data, expected, run = _file_call(tmp_path, direction, codec)
    assert len(expected) > limit
    package_parent = os.path.dirname(os.path.dirname(ppmcodecs.__file__))
    script = textwrap.dedent(f"""
        import resource, signal, sys
        sys.path.insert(0, {package_parent!r})
        import ppmcodecs
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, ({limit}, {limit}))
        try:
            ppmcodecs.{direction}_file({src!r}, "out", codec={codec!r})
        except OSError as error:
            sys.exit(f"OSError {{error.errno}}")
    """)
    result = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True, text=True)
    assert result.stderr.strip().endswith(f"OSError {errno.EFBIG}"), result.stderr
    assert os.listdir(tmp_path) == [src]
    run(tmp_path / "out")
    assert (tmp_path / "out").read_bytes() == expected


@pytest.mark.parametrize("direction, codec", FILE_CALLS)
def test_file_calls_refuse_existing_outputs_and_their_source(tmp_path, direction, codec):
    src, data, expected, run = _file_call(tmp_path, direction, codec)
    old = b"an existing file" * 1000
    (tmp_path / "existing").write_bytes(old)
    (tmp_path / "hard").hardlink_to(tmp_path / src)
    (tmp_path / "soft").symlink_to(src)
    (tmp_path / "dangling").symlink_to("nowhere")
    for dst, options, error in (
        ("existing", {}, FileExistsError),
        ("dangling", {}, FileExistsError),  # a link is not followed either
        (src, {}, shutil.SameFileError),
        (src, {"overwrite": True}, shutil.SameFileError),
        ("hard", {"overwrite": True}, shutil.SameFileError),
        ("soft", {"overwrite": True}, shutil.SameFileError),
    ):
        with pytest.raises(error):
            run(tmp_path / dst, **options)
    assert (tmp_path / "existing").read_bytes() == old and (tmp_path / src).read_bytes() == data
    assert not (tmp_path / "nowhere").exists()
    assert sorted(os.listdir(tmp_path)) == sorted([src, "existing", "hard", "soft", "dangling"])
    # overwrite=True replaces a file, and a link rather than its target.
    (tmp_path / "other").write_bytes(old)
    (tmp_path / "to-other").symlink_to("other")
    for dst in ("existing", "dangling", "to-other"):
        run(tmp_path / dst, overwrite=True)
        assert not (tmp_path / dst).is_symlink() and (tmp_path / dst).read_bytes() == expected
    assert (tmp_path / "other").read_bytes() == old and not (tmp_path / "nowhere").exists()


def test_an_output_that_appears_while_coding_is_not_replaced(tmp_path):
    # Another writer takes the name while a CM image is coded: the call
    # refuses at the end and leaves the other writer's file alone.
    src, data, expected, run = _file_call(tmp_path, "compress", "cm")
    dst = tmp_path / "out.cm"

    def progress(done, total):
        if not dst.exists():
            dst.write_bytes(b"the other writer's")

    with pytest.raises(FileExistsError):
        run(dst, progress=progress)
    assert dst.read_bytes() == b"the other writer's"
    assert sorted(os.listdir(tmp_path)) == sorted([src, "out.cm"])


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda p: ppmcodecs.decompress_file(p / "file.bin", p / "out"), ValueError, "codec="),
        (lambda p: ppmcodecs.compress_file(p / "file.bin", p / "out", codec="zip"), ValueError, "'cm' or 'fse'"),
        (lambda p: ppmcodecs.compress_bytes(b"", "CM"), ValueError, "'cm' or 'fse'"),
        (lambda p: ppmcodecs.decompress_bytes(b"", None), ValueError, "'cm' or 'fse'"),
        (lambda p: ppmcodecs.compress_file(p / "missing", p / "out"), FileNotFoundError, "missing"),
        (lambda p: ppmcodecs.compress_file(p / "missing", p / "out", codec="fse"), FileNotFoundError, "missing"),
    ],
    ids=["no codec from the extension", "unknown codec", "codec names are lower case", "codec required",
         "missing source (cm)", "missing source (fse)"],
)
def test_file_call_errors(tmp_path, call, error, words):
    (tmp_path / "file.bin").write_bytes(b"data")
    with pytest.raises(error, match=re.escape(words)):
        call(tmp_path)
    assert not (tmp_path / "out").exists()


def test_a_failure_writes_nothing(tmp_path):
    short = tmp_path / "short.ppm"
    short.write_bytes(PROGRAM_INPUTS["too few pixels"])  # cmenc fails on it
    truncated = tmp_path / "truncated.fsc"
    truncated.write_bytes(ppmcodecs.fse_encode(random_image(8, 8))[:12])
    announced = tmp_path / "announced.cm"
    announced.write_bytes(HUGE["cm"])
    for call in (
        lambda dst: ppmcodecs.compress_file(short, dst),
        # fsecodec itself leaves an empty file here; nothing is better.
        lambda dst: ppmcodecs.decompress_file(truncated, dst),
        lambda dst: ppmcodecs.decompress_file(announced, dst, max_pixels=100),
    ):
        with pytest.raises(CodecError):
            call(tmp_path / "out")
        assert sorted(os.listdir(tmp_path)) == ["announced.cm", "short.ppm", "truncated.fsc"]


# ------------------------------------------------------------------ errors


@pytest.mark.parametrize(
    "image, error, words",
    [
        (np.zeros((4, 5), np.uint8), ValueError, "(4, 5)"),
        (np.zeros((4, 5, 4), np.uint8), ValueError, "(height, width, 3)"),
        (np.zeros((4, 5, 1), np.uint8), ValueError, "(height, width, 3)"),
        (np.zeros((2, 4, 5, 3), np.uint8), ValueError, "(height, width, 3)"),
        (np.zeros((0, 5, 3), np.uint8), ValueError, "at least 1 x 1"),
        (np.zeros((4, 0, 3), np.uint8), ValueError, "at least 1 x 1"),
        (np.zeros((4, 5, 3), np.uint16), TypeError, "uint16"),
        (np.zeros((4, 5, 3), np.int8), TypeError, "int8"),
        (np.zeros((4, 5, 3), np.float32), TypeError, "float32"),
        (np.zeros((4, 5, 3), bool), TypeError, "bool"),
        ([[[1, 2, 3]]], TypeError, "int64"),
        (None, TypeError, "None"),
        ("image", TypeError, "str"),
        (b"\0\0\0", TypeError, "uint8"),
    ],
    ids=["grey", "RGBA", "one channel", "four dimensions", "no rows", "no columns", "16-bit", "signed",
         "float", "bool", "list", "None", "str", "bytes"],
)
@pytest.mark.parametrize("encode", ["cm_encode", "fse_encode"])
def test_wrong_images_say_what_is_expected(encode, image, error, words):
    with pytest.raises(error, match=re.escape(words)):
        getattr(ppmcodecs, encode)(image)


BYTES_CALLS = {
    "cm_encode_bytes": ppmcodecs.cm_encode_bytes,
    "cm_decode": ppmcodecs.cm_decode,
    "fse_decode": ppmcodecs.fse_decode,
    "cm_info": ppmcodecs.cm_info,
    "fse_info": ppmcodecs.fse_info,
    "compress_bytes": ppmcodecs.compress_bytes,
    "decompress_bytes (cm)": lambda data: ppmcodecs.decompress_bytes(data, "cm"),
    "decompress_bytes (fse)": lambda data: ppmcodecs.decompress_bytes(data, "fse"),
}


@pytest.mark.parametrize("call", BYTES_CALLS)
@pytest.mark.parametrize("data", [None, "text", 42, [1, 2, 3]], ids=["None", "str", "int", "list"])
def test_non_bytes_are_refused(call, data):
    with pytest.raises(TypeError, match="bytes-like"):
        BYTES_CALLS[call](data)


@pytest.mark.parametrize(
    "call, data, status",
    [
        (ppmcodecs.cm_decode, b"", None),
        (ppmcodecs.cm_decode, b"Q", Status.NOT_A_CONTAINER),
        (ppmcodecs.cm_decode, b"E", None),
        (ppmcodecs.cm_decode, b"E\x80\x80\x80\x80\x80\x80", None),
        (ppmcodecs.cm_decode, b"E\x00\x05", Status.DAMAGED_INPUT),
        (ppmcodecs.cm_decode, b"E\x05\x00", Status.DAMAGED_INPUT),
        (ppmcodecs.cm_decode, b"E\x80\x80\x80\x80\x10\x01", Status.DAMAGED_INPUT),
        (ppmcodecs.cm_info, b"", None),
        (ppmcodecs.cm_info, b"x", Status.NOT_A_CONTAINER),
        (ppmcodecs.fse_decode, b"", None),
        (ppmcodecs.fse_decode, b"\x01\x00\x01", None),
        (ppmcodecs.fse_decode, b"\x02\x00\x02\x00\x00", None),
        (ppmcodecs.fse_info, b"\x01\x00", None),
    ],
    ids=["cm empty", "cm unknown kind", "cm no sizes", "cm size too long", "cm width 0", "cm height 0",
         "cm width 2^32", "cm info empty", "cm info kind",
         "fse empty", "fse short header", "fse no planes", "fse info short"],
)
def test_damaged_containers_raise_codec_error(call, data, status):
    with pytest.raises(CodecError) as raised:
        call(data)
    error = raised.value
    assert isinstance(error, ValueError)
    assert isinstance(error.status, Status) and error.status != Status.OK
    assert str(error)  # the library's text for the status
    if status is not None:
        assert error.status == status


def test_fse_refuses_sides_its_container_cannot_hold():
    wide = np.broadcast_to(np.zeros(3, np.uint8), (1, 65536, 3))
    with pytest.raises(CodecError) as raised:
        ppmcodecs.fse_encode(wide)
    assert raised.value.status == Status.IMAGE_TOO_LARGE
    np.testing.assert_array_equal(ppmcodecs.fse_decode(ppmcodecs.fse_encode(wide[:, 1:])), wide[:, 1:])


def test_codec_error_survives_pickling():
    error = CodecError("input is damaged", int(Status.DAMAGED_INPUT), b"partial")
    copy = pickle.loads(pickle.dumps(error))
    assert (str(copy), copy.status, copy.partial) == ("input is damaged", Status.DAMAGED_INPUT, b"partial")


@pytest.mark.parametrize(
    "value, error",
    [(0, ValueError), (-1, ValueError), (1.5, TypeError), ("10", TypeError), (True, TypeError)],
)
@pytest.mark.parametrize("limit", ["max_pixels", "max_bytes"])
@pytest.mark.parametrize("decode", ["cm_decode", "fse_decode"])
def test_limits_must_be_positive_integers(decode, limit, value, error):
    with pytest.raises(error, match=limit):
        getattr(ppmcodecs, decode)(b"e\x80\x80", **{limit: value})


def _cm_header(width, height):
    def varint(value):
        out = bytearray()
        while True:
            out.append(value & 0x7F | (0x80 if value > 0x7F else 0))
            value >>= 7
            if not value:
                return bytes(out)

    return b"E" + varint(width) + varint(height)


HUGE = {
    "cm": _cm_header(65535, 65535) + b"\0" * 16,
    "fse": b"\xff\xff\xff\xff\x00" + b"\x00\x00\x01\x00" * 4,
}


@pytest.mark.parametrize("limit", ["max_pixels", "max_bytes"])
@pytest.mark.parametrize("codec", HUGE)
def test_a_huge_announced_image_stops_at_either_limit(codec, limit):
    decode = {"cm": ppmcodecs.cm_decode, "fse": ppmcodecs.fse_decode}[codec]
    with pytest.raises(CodecError) as raised:
        decode(HUGE[codec], **{limit: 1_000_000})
    assert raised.value.status == Status.OVER_LIMIT
    with pytest.raises(CodecError) as raised:
        ppmcodecs.decompress_bytes(HUGE[codec], codec, **{limit: 1_000_000})
    assert raised.value.status == Status.OVER_LIMIT


def test_limits_at_the_boundary():
    # max_pixels bounds width x height, max_bytes everything decoded: an
    # image's pixels (width x height x 3) or the restored bytes. The PPM
    # header of the file forms is not counted.
    image = random_image(6, 7)
    data = b"0123456789" * 10
    cases = [
        ("cm", ppmcodecs.cm_encode(image), "max_pixels", 42),
        ("cm", ppmcodecs.cm_encode(image), "max_bytes", 126),
        ("cm", ppmcodecs.cm_encode_bytes(data), "max_bytes", 100),
        ("fse", ppmcodecs.fse_encode(image), "max_pixels", 42),
        ("fse", ppmcodecs.fse_encode(image), "max_bytes", 126),
        ("fse", ppmcodecs.compress_bytes(data, "fse"), "max_bytes", 100),
    ]
    for codec, container, limit, size in cases:
        for decode in (DECODERS[codec], lambda data, **limits: ppmcodecs.decompress_bytes(data, codec, **limits)):
            decode(container, **{limit: size})
            with pytest.raises(CodecError) as raised:
                decode(container, **{limit: size - 1})
            assert raised.value.status == Status.OVER_LIMIT, (codec, limit)


def test_hostile_containers_never_crash():
    """Truncations and damaged bytes of small containers, decoded under
    limits: a result or CodecError, nothing else. A CM image sets up its
    model for each decoding, so it gets fewer variants than the others."""
    rng = np.random.default_rng(3)
    image = random_image(5, 6)
    containers = [
        ("cm", ppmcodecs.cm_encode(image), 12),
        ("cm", ppmcodecs.cm_encode_bytes(b"some bytes to restore " * 10), 300),
        ("fse", ppmcodecs.fse_encode(image), 300),
        ("fse", ppmcodecs.fse_encode(image, astro=True), 300),
        ("fse", ppmcodecs.compress_bytes(b"stored", "fse"), 100),
    ]
    limits = {"max_pixels": 4096, "max_bytes": 1 << 16}
    for codec, container, count in containers:
        decode = ppmcodecs.cm_decode if codec == "cm" else ppmcodecs.fse_decode
        cuts = sorted(set(rng.integers(0, len(container), count).tolist()))
        variants = [container[:n] for n in cuts]
        for _ in range(count):
            damaged = bytearray(container)
            for at in rng.integers(0, len(damaged), int(rng.integers(1, 4))):
                damaged[at] = int(rng.integers(0, 256))
            variants.append(bytes(damaged))
        for data in variants:
            for call in (lambda: decode(data, **limits), lambda: ppmcodecs.decompress_bytes(data, codec, **limits)):
                try:
                    call()
                except CodecError:
                    pass


# -------------------------------------------------- progress and cancelling


@pytest.mark.parametrize("kind", ["encode", "decode"])
def test_progress_counts_rows_to_the_end(kind):
    image = random_image(200, 330, seed=5)  # several steps
    calls = []
    if kind == "encode":
        data = ppmcodecs.cm_encode(image, progress=lambda done, total: calls.append((done, total)))
        assert data == ppmcodecs.cm_encode(image)
    else:
        # progress is the third argument, after max_pixels.
        decoded = ppmcodecs.cm_decode(ppmcodecs.cm_encode(image), None, lambda *a: calls.append(a))
        np.testing.assert_array_equal(decoded, image)
    assert len(calls) > 1
    assert all(total == 3 * 200 for _, total in calls)
    dones = [done for done, _ in calls]
    assert dones == sorted(set(dones)) and dones[-1] == 3 * 200


def test_progress_must_be_callable():
    with pytest.raises(TypeError, match="progress"):
        ppmcodecs.cm_encode(random_image(2, 2), progress=42)


class Cancel(Exception):
    pass


def _cancel_after(steps):
    count = [0]

    def progress(done, total):
        count[0] += 1
        if count[0] > steps:
            raise Cancel(done, total)

    return progress


@pytest.mark.parametrize("kind", ["encode", "decode", "file encode", "file decode"])
def test_a_raising_progress_cancels_and_frees_the_coder(kind):
    image = random_image(64, 1024, seed=9)  # 192 rows, a few steps
    container = ppmcodecs.cm_encode(image) if "decode" in kind else None
    calls = {
        "encode": lambda p: ppmcodecs.cm_encode(image, progress=p),
        "decode": lambda p: ppmcodecs.cm_decode(container, progress=p),
        "file encode": lambda p: ppmcodecs.compress_bytes(ppm_file(image), "cm", progress=p),
        "file decode": lambda p: ppmcodecs.decompress_bytes(container, "cm", progress=p),
    }
    call = calls[kind]

    def cancelled():
        with pytest.raises(Cancel) as raised:
            call(_cancel_after(1))
        done, total = raised.value.args
        assert 0 < done < total

    # Each cancelled coder had its model's tables (megabytes touched) to
    # free: a leak would add up over the repetitions.
    # A live coder holds about 10 MB after one step.
    cancelled()
    before = resident_bytes()
    for _ in range(6):
        cancelled()
    assert resident_bytes() - before < 40 << 20


INTERRUPTED_CHILD = textwrap.dedent(
    """
    import sys
    import numpy as np
    import ppmcodecs

    # About a minute of coding: only a stop between steps ends it in time.
    image = np.zeros((4096, 4096, 3), np.uint8)
    def progress(done, total):
        print("progress", done, total, flush=True)
    print("started", flush=True)
    ppmcodecs.cm_encode(image, progress=progress if sys.argv[1] == "progress" else None)
    print("finished", flush=True)
    """
)


@pytest.mark.parametrize("with_progress", [True, False], ids=["with progress", "without progress"])
def test_ctrl_c_stops_a_long_call(with_progress, tmp_path):
    script = tmp_path / "child.py"  # a file, so that the traceback shows the call
    script.write_text(INTERRUPTED_CHILD)
    child = subprocess.Popen(
        [sys.executable, str(script), "progress" if with_progress else "none"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)},
    )
    try:
        assert child.stdout.readline() == "started\n"
        if with_progress:
            first = child.stdout.readline().split()
            assert first[0] == "progress"
        else:
            # The call begins right after the line is printed; give it time to
            # allocate its model and start coding.
            try:
                child.wait(timeout=1.0)
            except subprocess.TimeoutExpired:
                pass
        child.send_signal(signal.SIGINT)
        # The full call takes about a minute: ending well within this shows
        # that the signal stopped it between two steps.
        out, err = child.communicate(timeout=20)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert "KeyboardInterrupt" in err and "cm_encode" in err, err
    assert "finished" not in out
    if with_progress:
        done, total = map(int, ([first] + [line.split() for line in out.splitlines()])[-1][1:])
        assert done < total


def test_threads_give_the_bytes_one_thread_gives():
    images = [random_image(48, 64, seed=seed) for seed in range(4)]
    for encode in (ppmcodecs.cm_encode, ppmcodecs.fse_encode):
        alone = [encode(image) for image in images]
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            assert list(pool.map(encode, images)) == alone
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            decoded = list(pool.map(ppmcodecs.cm_decode if encode is ppmcodecs.cm_encode else ppmcodecs.fse_decode,
                                    alone))
        for image, result in zip(images, decoded):
            np.testing.assert_array_equal(result, image)


def test_fse_thread_counts_give_the_same_bytes():
    image = random_image(1030, 1024, seed=12)  # above the size that stays on one thread
    file = ppm_file(image)
    one = ppmcodecs.fse_encode(image, threads=1)
    for threads in (0, 2, 3, 64, 2**40):
        assert ppmcodecs.fse_encode(image, threads=threads) == one
        assert ppmcodecs.compress_bytes(file, "fse", threads=threads) == one
        np.testing.assert_array_equal(ppmcodecs.fse_decode(one, threads=threads), image)
        assert ppmcodecs.decompress_bytes(one, "fse", threads=threads) == file


@pytest.mark.parametrize("value, error", [(-1, ValueError), (1.5, TypeError), (None, TypeError), (True, TypeError)])
def test_threads_must_be_non_negative_integers(value, error):
    image = random_image(2, 2)
    for call in (lambda: ppmcodecs.fse_encode(image, threads=value),
                 lambda: ppmcodecs.fse_decode(ppmcodecs.fse_encode(image), threads=value)):
        with pytest.raises(error, match="threads"):
            call()


def test_decoded_arrays_own_their_memory():
    image = random_image(16, 16)
    for decoded in (ppmcodecs.cm_decode(ppmcodecs.cm_encode(image)), ppmcodecs.fse_decode(ppmcodecs.fse_encode(image))):
        decoded[0, 0] = (1, 2, 3)  # writeable, not shared with anything else
        copy = decoded.copy()
        del decoded
        assert copy[0, 0].tolist() == [1, 2, 3]


def test_info_reads_the_header_only():
    image = random_image(5, 9)
    assert ppmcodecs.cm_info(ppmcodecs.cm_encode(image)[:8]) == ("image", 9, 5, 0)
    assert ppmcodecs.fse_info(ppmcodecs.fse_encode(image)[:5]) == ("image", 9, 5, 0)
    info = ppmcodecs.cm_info(ppmcodecs.cm_encode(image))
    assert (info.kind, info.width, info.height) == ("image", 9, 5)


def test_fse_check_finds_structure_faults_without_decoding():
    data = ppmcodecs.fse_encode(random_image(30, 40, seed=3))
    assert ppmcodecs.fse_check(data) is None
    assert ppmcodecs.fse_check(ppmcodecs.compress_bytes(b"text", "fse")) is None
    faults = ((data[:-1], Status.TRUNCATED_INPUT), (data[:5] + b"\1\0\0\0" + data[9:], Status.DAMAGED_INPUT))
    for damaged, status in faults:
        with pytest.raises(CodecError) as raised:
            ppmcodecs.fse_check(damaged)
        assert raised.value.status == status
        with pytest.raises(CodecError) as decoding:
            ppmcodecs.fse_decode(damaged)
        assert str(decoding.value) == str(raised.value)


@pytest.mark.parametrize(
    "data, status",
    [
        (b"P6\n3 2\n255\n" + bytes(18), None),
        (b"P6\n\t3  +2 255 " + bytes(20), None),
        (b"P6\n3 2\n255\n" + bytes(17), Status.PPM_TRUNCATED),
        (b"P6\n3 2\n65535\n" + bytes(36), Status.PPM_UNSUPPORTED),
        (b"P6\n# made by hand\n3 2\n255\n" + bytes(18), Status.PPM_UNSUPPORTED),
        (b"P5\n3 2\n255\n" + bytes(6), Status.NOT_PPM),
        (b"", Status.NOT_PPM),
    ],
)
def test_ppm_info_tells_where_the_pixels_are_or_why_not(data, status):
    if status is None:
        info = ppmcodecs.ppm_info(data)
        assert (info.width, info.height) == (3, 2) and len(data) - info.pixel_offset >= 18
        assert data[info.pixel_offset - 4 : info.pixel_offset] in (b"255\n", b"255 ")
        return
    with pytest.raises(CodecError) as raised:
        ppmcodecs.ppm_info(bytearray(data))
    assert raised.value.status == status


def test_ppm_info_reads_what_the_decoders_write():
    image = random_image(7, 11, seed=5)
    for codec, encode in (("cm", ppmcodecs.cm_encode), ("fse", ppmcodecs.fse_encode)):
        file = ppmcodecs.decompress_bytes(encode(image), codec)
        info = ppmcodecs.ppm_info(file)
        assert (info.width, info.height) == (11, 7)
        assert file[info.pixel_offset :] == image.tobytes()
