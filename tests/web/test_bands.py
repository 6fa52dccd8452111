"""The module's banded CM containers in headless Chromium: made and decoded
in several workers at once, they must be byte for byte what `cmenc --bands`
writes and what cmdec restores, and a damaged band must give no pixels.

The page claims four processors before it loads the module, so that the
calls spread over workers on any machine; `workers` then sets how many a
call takes. ellipses (256 x 128) is large enough for two workers, small
enough to code in about a second."""

import base64
import subprocess

import pytest
from conftest import BIN, DATA, run

IMAGE = DATA / "fsecodec-golden" / "ellipses.ppm"
PPM_HEADER_BYTES = len(b"P6\n256 128\n255\n")
WIDTH, HEIGHT = 256, 128

# Set before the module is imported: the processors the page claims, and a
# record of each call the module posts to a worker (the worker, the
# operation, and the bands or rows of a part).
SETUP = """
Object.defineProperty(navigator, "hardwareConcurrency", { get: () => 4 });
const posted = [];
const Original = Worker;
let workerCount = 0;
window.Worker = class extends Original {
    constructor(...a) { super(...a); this.number = workerCount++; }
    postMessage(message, ...rest) {
        if (message.type === "call")
            posted.push({ worker: this.number, op: message.op, select: message.args.select, rows: message.args.rows });
        super.postMessage(message, ...rest);
    }
};
const workersOf = (op, key) => new Set(posted.filter((p) => p.op === op && p[key]).map((p) => p.worker)).size;
const partsPosted = () => posted.filter((p) => p.op === "cmDecode" && p.rows).length;
"""


def b64(data):
    return base64.b64encode(data).decode()


def native(tmp_path, program, *args, data):
    """The file a native program writes for input bytes."""
    source, target = tmp_path / "in", tmp_path / "out"
    source.write_bytes(data)
    subprocess.run([str(BIN / program), *args, str(source), str(target)], check=True, capture_output=True)
    return target.read_bytes()


def run_in_page(page, body, *args):
    return run(page, SETUP + body, *args)


def leb128(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def band_streams(container):
    """(offset, size) of each band's coded stream, from the band table."""
    at = 1
    _, at = leb128(container, at)
    _, at = leb128(container, at)
    count, at = leb128(container, at)
    sizes = []
    for _ in range(count):
        _, at = leb128(container, at)
        size, at = leb128(container, at)
        sizes.append(size)
        at += 8  # the band's checksum
    at += 8  # the table check
    streams = []
    for size in sizes:
        streams.append((at, size))
        at += size
    assert at == len(container)
    return streams


# The band choices of the encoding cases: (option in the page, cmenc's
# argument, workers the call may take, workers that must code parts).
ENCODINGS = {
    "2 bands in 2 workers": (2, "2", 4, 2),
    "3 bands in 2 workers": (3, "3", 2, 2),
    "auto: one band, one worker": ('"auto"', "auto", 4, 0),
}


@pytest.mark.parametrize("case", ENCODINGS)
def test_banded_encoding_gives_cmencs_bytes_from_a_file_and_from_pixels(module_page, tmp_path, case):
    option, argument, workers, coding_workers = ENCODINGS[case]
    ppm = IMAGE.read_bytes()
    results = run_in_page(
        module_page,
        f"""const file = fromBase64(args[0]);
        const image = {{ data: file.subarray({PPM_HEADER_BYTES}), width: {WIDTH}, height: {HEIGHT} }};
        let progress = [0, 0];
        const options = {{ bands: {option}, workers: {workers}, onProgress: (done, total) => (progress = [done, total]) }};
        const fromFile = toBase64(await m.cmEncode(file, options));
        const fromPixels = toBase64(await m.cmEncode(image, options));
        return {{ fromFile, fromPixels, progress, parts: workersOf("cmEncode", "select") }};""",
        b64(ppm),
    )
    expected = native(tmp_path, "cmenc", "--bands", argument, data=ppm)
    assert base64.b64decode(results["fromFile"]) == expected
    assert base64.b64decode(results["fromPixels"]) == expected
    # The parts' rows add up to the image's: three plane rows per row.
    assert results["progress"] == [3 * HEIGHT, 3 * HEIGHT]
    assert results["parts"] == coding_workers


# The decoding cases: the bands, the call's options, and the rows the result
# holds (None: all of them).
DECODINGS = {
    "2 bands, image": ("2", "{}", None),
    "3 bands, file": ("3", "{ file: true }", None),
    "4 bands, rows in all of them": ("4", "{ rows: [20, 90] }", (20, 90)),
    "2 bands, rows as a file": ("2", "{ rows: [40, 60], file: true }", (40, 60)),
}


@pytest.mark.parametrize("case", DECODINGS)
def test_banded_containers_decode_in_several_workers_as_cmdec_does(module_page, tmp_path, case):
    bands, options, rows = DECODINGS[case]
    ppm = IMAGE.read_bytes()
    container = native(tmp_path, "cmenc", "--bands", bands, data=ppm)
    results = run_in_page(
        module_page,
        f"""const options = {{ ...{options}, workers: 2 }};
        let progress = [0, 0];
        const decoded = await m.cmDecode(fromBase64(args[0]), {{ ...options, onProgress: (d, t) => (progress = [d, t]) }});
        const data = decoded instanceof Uint8Array ? decoded : decoded.data;
        return {{ data: toBase64(data), width: decoded.width, height: decoded.height, progress,
                  parts: workersOf("cmDecode", "rows") }};""",
        b64(container),
    )
    data = base64.b64decode(results["data"])
    first, count = rows or (0, HEIGHT)
    pixels = native(tmp_path, "cmdec", data=container)[PPM_HEADER_BYTES:]
    expected_pixels = pixels[first * WIDTH * 3 : (first + count) * WIDTH * 3]
    if "file" in options:
        header = f"P6\n{WIDTH} {count}\n255\n".encode()
        assert data == header + expected_pixels
        if rows is None:
            assert data == native(tmp_path, "cmdec", data=container)
    else:
        assert (results["width"], results["height"]) == (WIDTH, count)
        assert data == expected_pixels
    assert results["parts"] == 2
    assert results["progress"][0] == results["progress"][1] > 0


def test_a_damaged_band_gives_no_pixels_and_limits_hold_before_any_part(module_page, tmp_path):
    ppm = IMAGE.read_bytes()
    container = native(tmp_path, "cmenc", "--bands", "2", data=ppm)
    offset, size = band_streams(container)[1]
    damaged = bytearray(container)
    damaged[offset + size // 2] ^= 0x10
    damaged_path = tmp_path / "damaged.cm"
    damaged_path.write_bytes(damaged)
    assert subprocess.run([str(BIN / "cmdec"), str(damaged_path), str(tmp_path / "d.ppm")]).returncode == 1
    results = run_in_page(
        module_page,
        f"""const outcome = (promise) => promise.then(
            () => ({{ accepted: true }}),
            (error) => ({{ name: error.name, status: error.status, partial: error.partial === undefined }}));
        const damaged = fromBase64(args[0]);
        const out = {{ statuses: m.Status }};
        out.image = await outcome(m.cmDecode(damaged, {{ workers: 2 }}));
        out.file = await outcome(m.cmDecode(damaged, {{ workers: 2, file: true }}));
        out.oneWorker = await outcome(m.cmDecode(damaged, {{ workers: 1 }}));
        out.partsBeforeLimits = partsPosted();
        out.pixels = await outcome(m.cmDecode(fromBase64(args[1]), {{ workers: 2, maxPixels: {WIDTH * HEIGHT - 1} }}));
        out.bytes = await outcome(m.cmDecode(fromBase64(args[1]), {{ workers: 2, maxBytes: {WIDTH * HEIGHT * 3 - 1} }}));
        out.partsAfterLimits = partsPosted();
        return out;""",
        b64(bytes(damaged)),
        b64(container),
    )
    statuses = results.pop("statuses")
    damage = {"name": "CodecError", "status": statuses["DAMAGED_INPUT"], "partial": True}
    assert [results["image"], results["file"], results["oneWorker"]] == [damage] * 3
    over = {"name": "CodecError", "status": statuses["OVER_LIMIT"], "partial": True}
    assert [results["pixels"], results["bytes"]] == [over] * 2
    # The damaged file was decoded in two parts, as an image and as a file;
    # the files over a limit were not decoded at all.
    assert results["partsBeforeLimits"] == 4 and results["partsAfterLimits"] == 4


@pytest.mark.parametrize("direction", ["encode", "decode"])
def test_cancelling_a_banded_call_ends_all_its_workers(module_page, tmp_path, direction):
    """An image of 1024 x 512 in 4 bands, cancelled at its first progress:
    every worker of the call ends at once, and the page's next call runs."""
    width, height = 1024, 512
    pixels = bytes(((i * 31) ^ (i >> 9)) & 0xFF for i in range(width * height * 3))
    container = b""
    if direction == "decode":
        ppm = f"P6\n{width} {height}\n255\n".encode() + pixels
        container = native(tmp_path, "cmenc", "--bands", "4", data=ppm)
    call = (
        "m.cmEncode(image, { bands: 4, workers: 2, signal: controller.signal, onProgress })"
        if direction == "encode"
        else "m.cmDecode(fromBase64(args[1]), { workers: 2, signal: controller.signal, onProgress })"
    )
    results = run_in_page(
        module_page,
        f"""const image = {{ data: fromBase64(args[0]), width: {width}, height: {height} }};
        const ended = [];
        const terminate = Worker.prototype.terminate;
        Worker.prototype.terminate = function () {{ ended.push(this.number); terminate.call(this); }};
        const controller = new AbortController();
        const onProgress = () => controller.abort();
        const outcome = await {call}.then(() => "finished", (error) => error.name);
        const parts = new Set(posted.filter((p) => p.select || p.rows).map((p) => p.worker));
        const small = {{ data: new Uint8Array(3 * 9), width: 3, height: 3 }};
        const after = await m.cmDecode(await m.cmEncode(small, {{ bands: 3 }}));
        return {{ outcome, parts: [...parts], ended, after: after.height }};""",
        b64(pixels),
        b64(container),
    )
    assert results["outcome"] == "AbortError"
    assert len(results["parts"]) == 2
    assert sorted(results["ended"]) == sorted(results["parts"])
    assert results["after"] == 3


def test_bad_options_are_refused_at_the_call(module_page):
    messages = run_in_page(
        module_page,
        """const image = { data: new Uint8Array(12), width: 2, height: 2 };
        const out = [];
        for (const call of [() => m.cmEncode(image, { bands: 0 }), () => m.cmEncode(image, { bands: 4097 }),
                            () => m.cmEncode(image, { bands: "2" }), () => m.cmEncode(image, { bands: 2, workers: 0 }),
                            () => m.cmDecode(new Uint8Array(4), { rows: [1] })]) {
            out.push(await call().then(() => "accepted", (error) => error.name));
        }
        return out;""",
    )
    assert messages == ["TypeError"] * 5
