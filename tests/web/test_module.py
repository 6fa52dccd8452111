"""The browser module's calls in headless Chromium, as a program using it
would make them: every kind of input, inputs the caller changes at once, and
hostile containers. Its results must be those of the native programs."""

import base64
import subprocess

import pytest
from conftest import BIN, DATA, run

IMAGE = DATA / "cm-golden" / "w64_phu1or_alfann24_srgb8.ppm"
PPM_HEADER_BYTES = len(b"P6\n64 64\n255\n")


def b64(data):
    return base64.b64encode(data).decode()


def native(tmp_path, program, *args):
    """The file a native program writes for input bytes."""
    source, target = tmp_path / "in", tmp_path / "out"
    source.write_bytes(args[-1])
    target.unlink(missing_ok=True)  # fsecodec writes no file over another
    subprocess.run([str(BIN / program), *args[:-1], str(source), str(target)], check=True, capture_output=True)
    return target.read_bytes()


# Each form of the image's input, made from the PPM file's bytes (file) and
# its pixels (pixels) inside a larger buffer, so that a form read through
# its whole buffer instead of its own bytes gives the wrong input.
INPUT_FORMS = {
    "Uint8Array of the file": "file",
    "ArrayBuffer of the file": "file.slice().buffer",
    "Blob of the file": "new Blob([file])",
    "DataView of the file at an offset": "(() => { const b = new Uint8Array(file.length + 7); b.set(file, 5);"
    " return new DataView(b.buffer, 5, file.length); })()",
    "pixels as a Uint8ClampedArray at an offset": "(() => { const b = new Uint8ClampedArray(pixels.length + 9);"
    " b.set(pixels, 4); return { data: b.subarray(4, 4 + pixels.length), width: 64, height: 64 }; })()",
    "pixels as an ArrayBuffer": "{ data: pixels.slice().buffer, width: 64, height: 64 }",
    "pixels as a Uint16Array": "{ data: new Uint16Array(pixels.slice().buffer), width: 64, height: 64 }",
}


@pytest.mark.parametrize("form", INPUT_FORMS)
def test_every_form_of_input_codes_its_own_bytes(module_page, tmp_path, form):
    ppm = IMAGE.read_bytes()
    results = run(
        module_page,
        f"""const file = fromBase64(args[0]);
        const pixels = file.subarray({PPM_HEADER_BYTES});
        const input = () => ({INPUT_FORMS[form]});
        return [toBase64(await m.fseEncode(input())), toBase64(await m.fseEncode(input(), {{ astro: true }})),
                toBase64(await m.cmEncode(input()))];""",
        b64(ppm),
    )
    fsc = native(tmp_path, "fsecodec", "c", ppm)
    cm = native(tmp_path, "cmenc", ppm)
    # The page's fsecodec has no path to choose astro mode by; the native
    # program's is chosen by its input's name.
    astro_dir = tmp_path / "astro"
    astro_dir.mkdir()
    astro = native(astro_dir, "fsecodec", "c", ppm)
    assert [base64.b64decode(r) for r in results] == [fsc, astro, cm]


# What the caller does with its bytes on the same tick as the call: the call
# must code the bytes as they were at the call.
AFTER_THE_CALL = {
    "overwritten": "bytes.fill(0x55)",
    "transferred": "structuredClone(bytes.buffer, { transfer: [bytes.buffer] })",
}


@pytest.mark.parametrize("after", AFTER_THE_CALL)
def test_the_callers_bytes_are_taken_at_the_call(module_page, tmp_path, after):
    ppm = IMAGE.read_bytes()
    cm = native(tmp_path, "cmenc", ppm)
    results = run(
        module_page,
        f"""const calls = [
            ["fseEncode", fromBase64(args[0]), (b) => b],
            ["cmEncode", fromBase64(args[0]).subarray({PPM_HEADER_BYTES}),
             (b) => ({{ data: b, width: 64, height: 64 }})],
            ["cmDecode", fromBase64(args[1]), (b) => b],
            ["cmInfo", fromBase64(args[1]), (b) => b],
        ];
        const out = [];
        for (const [name, bytes, input] of calls) {{
            const pending = m[name](input(bytes));
            {AFTER_THE_CALL[after]};
            const result = await pending;
            out.push(result instanceof Uint8Array ? toBase64(result)
                     : result.data ? toBase64(result.data) : JSON.stringify(result));
        }}
        return out;""",
        b64(ppm),
        b64(cm),
    )
    fsc, encoded, decoded, info = results
    assert base64.b64decode(fsc) == native(tmp_path, "fsecodec", "c", ppm)
    assert base64.b64decode(encoded) == cm
    assert base64.b64decode(decoded) == ppm[PPM_HEADER_BYTES:]
    assert '"width":64' in info and '"height":64' in info


def test_a_view_detached_at_the_call_is_refused(module_page):
    messages = run(
        module_page,
        """const detached = () => {
            const bytes = new Uint8Array(16);
            structuredClone(bytes.buffer, { transfer: [bytes.buffer] });
            return bytes;
        };
        const out = [];
        for (const call of [() => m.cmDecode(detached()), () => m.fseInfo(detached().buffer),
                            () => m.fseEncode({ data: detached(), width: 1, height: 1 })]) {
            try {
                await call();
                out.push("accepted");
            } catch (error) {
                out.push(`${error.name}: ${error.message}`);
            }
        }
        return out;""",
    )
    for message in messages:
        assert message.startswith("TypeError") and "detached" in message, message


def test_workers_stay_warm_between_calls_and_a_cancel_ends_its_worker(module_page, tmp_path):
    """Counts, through the page's own Worker and WebAssembly, what the module
    starts: one compile for the page, one worker for calls in a row (a
    failed call's included), one per call made at the same time, and a
    cancelled call's worker ended."""
    ppm = IMAGE.read_bytes()
    counts = run(
        module_page,
        """const counts = { compiled: 0, started: 0, ended: 0 };
        for (const name of ["compile", "compileStreaming"]) {
            const original = WebAssembly[name];
            WebAssembly[name] = (...a) => { counts.compiled++; return original(...a); };
        }
        const Original = Worker;
        window.Worker = class extends Original {
            constructor(...a) { super(...a); counts.started++; }
            terminate() { counts.ended++; super.terminate(); }
        };
        const file = fromBase64(args[0]);
        const snapshot = () => ({ ...counts });
        const results = {};
        const container = await m.cmEncode(file);
        await m.cmDecode(container);
        await m.fseDecode(await m.fseEncode(file));
        await m.cmDecode(new Uint8Array([0x45, 0x05])).catch((error) => (results.failed = error.name));
        await m.fseInfo(await m.fseEncode(file));
        results.inARow = snapshot();
        const together = await Promise.all([m.cmEncode(file), m.cmEncode(file), m.fseEncode(file)]);
        results.together = snapshot();
        results.sameBytes = toBase64(together[0]) === toBase64(container) && toBase64(together[1]) === toBase64(container);
        // A CM encode of a large image, cancelled once it has made progress.
        const big = { data: new Uint8Array(1024 * 1024 * 3).map((_, i) => (i * 31) ^ (i >> 9)), width: 1024, height: 1024 };
        const controller = new AbortController();
        const before = snapshot();
        const cancelled = m.cmEncode(big, { signal: controller.signal, onProgress: () => controller.abort() });
        results.cancelled = await cancelled.then(() => "finished", (error) => error.name);
        results.afterCancel = { started: counts.started - before.started, ended: counts.ended - before.ended };
        results.after = toBase64(await m.cmEncode(file)) === toBase64(container);
        return results;""",
        b64(ppm),
    )
    assert counts["failed"] == "CodecError"
    assert counts["inARow"] == {"compiled": 1, "started": 1, "ended": 0}
    assert counts["together"]["compiled"] == 1 and counts["together"]["started"] == 3
    assert counts["sameBytes"]
    assert counts["cancelled"] == "AbortError"
    # The cancelled call ran in a warm worker, which is ended; nothing new is
    # started for it.
    assert counts["afterCancel"]["ended"] >= 1 and counts["afterCancel"]["started"] == 0
    assert counts["after"]


def test_ppm_info_reads_the_header_as_the_library_does(module_page):
    ppm = IMAGE.read_bytes()
    cases = {
        "image": ppm,
        "NOT_PPM": b"",
        "PPM_UNSUPPORTED": b"P6\n2 2\n65535\n" + bytes(24),
        "PPM_TRUNCATED": ppm[:5000],
    }
    results = run(
        module_page,
        """const out = {};
        for (const [name, text] of Object.entries(args[0])) {
            out[name] = await m.ppmInfo(fromBase64(text)).then(
                (header) => header,
                (error) => ({ error: error.name, status: error.status, named: error.status === m.Status[name] }));
        }
        return out;""",
        {name: b64(data) for name, data in cases.items()},
    )
    assert results.pop("image") == {"width": 64, "height": 64, "pixelOffset": PPM_HEADER_BYTES}
    for name, result in results.items():
        assert result["error"] == "CodecError" and result["named"], (name, result)


# CM image containers no encoder writes: a zero side, or a size field past
# 32 bits (45 80 80 80 80 10 01 would read as width 0 if its top bits were
# dropped). Each is damage to every reading of a header, and yields nothing.
HOSTILE_CM = {
    "width 0": bytes([0x45, 0x00, 0x05]),
    "height 0": bytes([0x45, 0x05, 0x00]),
    "size past 32 bits": bytes([0x45, 0x80, 0x80, 0x80, 0x80, 0x10, 0x01]),
}


@pytest.mark.parametrize("case", HOSTILE_CM)
def test_hostile_cm_sizes_are_refused_as_damaged(module_page, case):
    results = run(
        module_page,
        """const container = fromBase64(args[0]);
        const out = [];
        for (const call of [() => m.cmInfo(container), () => m.cmDecode(container),
                            () => m.cmDecode(container, { file: true })]) {
            out.push(await call().then(
                (result) => ({ accepted: JSON.stringify(result) }),
                (error) => ({ name: error.name, damaged: error.status === m.Status.DAMAGED_INPUT,
                              partial: error.partial === undefined })));
        }
        return out;""",
        b64(HOSTILE_CM[case]),
    )
    assert results == [{"name": "CodecError", "damaged": True, "partial": True}] * 3


def test_an_idle_worker_is_ended_when_its_idle_time_is_up(module_page):
    """The idle time is run out by hand: the page's setTimeout holds the
    module's timers, which the test then fires."""
    counts = run(
        module_page,
        """const timers = [];
        window.setTimeout = (callback, delay) => { timers.push({ callback, delay }); return timers.length; };
        window.clearTimeout = (id) => { timers[id - 1].callback = null; };
        const counts = { started: 0, ended: 0 };
        const Original = Worker;
        window.Worker = class extends Original {
            constructor(...a) { super(...a); counts.started++; }
            terminate() { counts.ended++; super.terminate(); }
        };
        const bytes = new Uint8Array([1, 2, 3]);
        await m.fseEncode(bytes);
        const idle = { ...counts };
        for (const timer of timers.splice(0)) if (timer.callback && timer.delay > 0) timer.callback();
        const expired = { ...counts };
        await m.fseEncode(bytes);
        return { idle, expired, after: { ...counts } };""",
    )
    assert counts["idle"] == {"started": 1, "ended": 0}
    assert counts["expired"] == {"started": 1, "ended": 1}
    assert counts["after"] == {"started": 2, "ended": 1}
