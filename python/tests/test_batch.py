"""The batch command: outputs identical to the programs', resuming after a kill,
--verify, a Dask cluster that loses a worker, the walking rules, the
manifest and verify, and the decoding limits."""

import datetime
import hashlib
import ipaddress
import json
import logging
import os
import pathlib
import re
import signal
import struct
import subprocess
import sys
import time

import numpy as np
import pytest

import ppmcodecs
from ppmcodecs import _atomic, batch
from ppmcodecs._files import CODEC_OF_EXTENSION
from ppmcodecs.batch import task
from ppmcodecs.batch.manifest import MANIFEST_NAME

EXT = {codec: ext for ext, codec in CODEC_OF_EXTENSION.items()}
PACKAGE_PARENT = str(pathlib.Path(ppmcodecs.__file__).resolve().parent.parent)


def cli_env():
    """The environment for a child Python that must import this same package."""
    env = dict(os.environ)
    paths = [PACKAGE_PARENT] + [os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(paths)
    return env


def cli(*args):
    return [sys.executable, "-m", "ppmcodecs", *args]


def run_cli(args, cwd, timeout=120):
    return subprocess.run(cli(*args), cwd=cwd, env=cli_env(), capture_output=True, text=True, timeout=timeout)


def run_json(args, cwd, timeout=120):
    """(exit status, summary document) of the command run with --json."""
    run = run_cli([*args, "--json"], cwd, timeout)
    try:
        return run.returncode, json.loads(run.stdout)
    except ValueError:
        raise AssertionError(f"not JSON: {run.stdout!r} {run.stderr!r}") from None


def main_json(capsys, *args):
    """(exit status, summary document) of batch.main run in this process."""
    status = batch.main([*args, "--json"])
    return status, json.loads(capsys.readouterr().out)


def ppm(pixels):
    h, w, _ = pixels.shape
    return b"P6\n%d %d\n255\n" % (w, h) + np.ascontiguousarray(pixels).tobytes()


def read_ppm(path):
    data = pathlib.Path(path).read_bytes()
    header = re.match(rb"P6\n(\d+) (\d+)\n255\n", data)
    w, h = int(header[1]), int(header[2])
    return np.frombuffer(data, np.uint8, w * h * 3, header.end()).reshape(h, w, 3)


def program_output(bin_dir, codec, named, cwd, scratch):
    """What cmenc / fsecodec c write for the file named so from cwd, or None if they fail."""
    scratch.mkdir(parents=True, exist_ok=True)
    out = scratch / "program-output"
    if out.exists():
        out.unlink()
    command = [bin_dir / "cmenc", named, out] if codec == "cm" else [bin_dir / "fsecodec", "c", named, out]
    if subprocess.run(command, cwd=cwd, capture_output=True).returncode != 0:
        return None
    return out.read_bytes()


def files_under(root):
    """Relative paths of everything that is not a directory (following links)."""
    return sorted(str(p.relative_to(root)) for p in pathlib.Path(root).rglob("*") if not p.is_dir())


def outputs_under(root):
    """files_under without the manifest."""
    return [p for p in files_under(root) if p != MANIFEST_NAME]


def temporaries(root):
    return [p for p in files_under(root) if task.is_temp_name(os.path.basename(p))]


def summary_counts(document):
    """(coded, skipped, failed) of a compress or decompress summary."""
    counts = document["counts"]
    return counts["coded"], counts["skipped"], counts["failed"]


def outcomes(document, *wanted):
    """{path: reason} of the files whose outcome is one of wanted (default: failed)."""
    wanted = wanted or ("failed",)
    return {f["path"]: f.get("reason", "") for f in document["files"] if f["outcome"] in wanted}


def failed_paths(document):
    return set(outcomes(document))


# The tree: nested directories, images (one in an "astro" directory), a PPM
# with a comment (not an image to either codec), a PPM whose pixels end early
# (cmenc refuses it, fsecodec stores it), text, an empty file, and a file
# that cannot be read. Tests run as root, which reads any file whatever its
# mode bits, so the unreadable one is a symbolic link to a name that does not
# exist: opening it fails for every user.
UNREADABLE = "src/sub/gone.ppm"


@pytest.fixture(scope="module")
def tree(tmp_path_factory, sample_ppm):
    root = tmp_path_factory.mktemp("tree")
    chelsea = read_ppm(sample_ppm)
    files = {
        "src/chelsea.ppm": sample_ppm.read_bytes(),
        "src/top.ppm": ppm(chelsea[:24, :32]),
        "src/sub/b.ppm": ppm(chelsea[100:117, 200:240]),
        "src/sub/deep/c.ppm": ppm(chelsea[::25, ::25]),
        "src/astro/d.ppm": ppm(chelsea[50:80, 50:70]),
        "src/sub/comment.ppm": b"P6\n# made by hand\n4 2\n255\n" + bytes(range(24)),
        "src/sub/short.ppm": ppm(chelsea[:10, :10])[:-7],
        "src/notes.txt": b"not an image\n" * 40,
        "src/sub/deep/empty": b"",
    }
    for rel, data in files.items():
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        (root / rel).write_bytes(data)
    os.symlink("no-such-file.ppm", root / UNREADABLE)
    return root


@pytest.fixture(scope="module")
def local_runs(tree):
    """Each codec once over the tree, with worker processes for cm and in-process for fse."""
    runs = {}
    for codec, jobs in (("cm", "2"), ("fse", "1")):
        out = f"out-{codec}"
        runs[codec] = (tree / out, run_json(["compress", "src", "-o", out, "--codec", codec, "--jobs", jobs], tree))
    return runs


@pytest.mark.parametrize("codec", ["cm", "fse"])
def test_tree_outputs_equal_the_programs_outputs(tree, local_runs, bin_dir, tmp_path, codec):
    out, (status, summary) = local_runs[codec]
    expected_failures = {UNREADABLE} | ({"src/sub/short.ppm"} if codec == "cm" else set())
    assert status == 1, summary
    assert failed_paths(summary) == expected_failures
    assert "broken symbolic link" in outcomes(summary)[UNREADABLE]

    inputs = files_under(tree / "src")
    produced = set(outputs_under(out))
    for rel in inputs:
        named = f"src/{rel}"
        expected = program_output(bin_dir, codec, named, tree, tmp_path)
        target = f"src/{rel}{EXT[codec]}"
        if expected is None:
            assert target not in produced, named
        else:
            assert (out / target).read_bytes() == expected, named
            produced.discard(target)
    assert produced == set(), "outputs nobody asked for"
    assert summary_counts(summary) == (len(inputs) - len(expected_failures), 0, len(expected_failures))
    if codec == "fse":
        # The path rule did switch modes: bit 0 of the flag byte is astro mode.
        assert (out / "src/astro/d.ppm.fsc").read_bytes()[4] & 1
        assert not (out / "src/top.ppm.fsc").read_bytes()[4] & 1


@pytest.mark.parametrize("codec", ["cm", "fse"])
def test_decompressing_the_output_tree_restores_every_input(tree, local_runs, codec):
    # The archive (OUT of compress, holding the manifest) is mirrored from
    # inside it: src comes back as restored/src, checked against the manifest.
    out, _ = local_runs[codec]
    (tree / f"stray-{codec}.txt").write_bytes(b"no extension the codecs know")
    restored = f"restored-{codec}"
    status, summary = run_json(["decompress", out.name, f"stray-{codec}.txt", "-o", restored, "--jobs", "2"], tree)
    assert status == 1, summary
    assert failed_paths(summary) == {f"stray-{codec}.txt"}
    assert summary["notes"] == []  # every container is in the manifest
    coded = outputs_under(out)
    assert files_under(tree / restored) == sorted(p[: -len(EXT[codec])] for p in coded)
    for rel in coded:
        original = tree / rel[: -len(EXT[codec])]
        assert (tree / restored / rel[: -len(EXT[codec])]).read_bytes() == original.read_bytes(), rel


def test_interrupted_and_killed_runs_leave_only_whole_outputs_and_resume(tmp_path, bin_dir, sample_ppm):
    chelsea = read_ppm(sample_ppm)
    inputs = {f"src/d{i % 3}/img{i}.ppm": ppm(chelsea[i * 15 : i * 15 + 40, i * 25 : i * 25 + 48]) for i in range(14)}
    expected = {}
    for rel, data in inputs.items():
        (tmp_path / rel).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / rel).write_bytes(data)
        expected[rel + ".cm"] = program_output(bin_dir, "cm", rel, tmp_path, tmp_path / "scratch")
    out = tmp_path / "out"

    def check_final_names():
        """Every file under a final name is whole and correct; returns their names."""
        names = set()
        for rel in outputs_under(out) if out.exists() else []:
            if task.is_temp_name(os.path.basename(rel)):
                continue
            assert rel in expected, rel
            assert (out / rel).read_bytes() == expected[rel], f"{rel} is incomplete or wrong"
            names.add(rel)
        return names

    def run_and_stop(stop, after):
        """Start a run, watch the outputs, stop it once `after` more files are done."""
        before = len(check_final_names())
        run = subprocess.Popen(cli("compress", "src", "-o", "out", "--jobs", "2", "--json"), cwd=tmp_path,
                               env=cli_env(),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        stopped_at = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            done = check_final_names()
            if stopped_at is None and len(done) >= before + after:
                assert run.poll() is None, "the run finished before it could be stopped"
                stop(run)
                stopped_at = time.monotonic()
            # Go on looking while the run and its workers wind down.
            if stopped_at is not None and time.monotonic() - stopped_at > 1.0:
                break
            time.sleep(0.005)
        stdout, _ = run.communicate(timeout=30)
        assert stopped_at is not None
        return run.returncode, json.loads(stdout) if stdout else None

    # Ctrl-C reaches the whole process group; the run stops, removes its
    # temporaries and reports.
    status, summary = run_and_stop(lambda run: os.killpg(run.pid, signal.SIGINT), 2)
    assert status == 130, summary
    assert summary["counts"]["not_done"] > 0
    assert temporaries(out) == []
    # A kill gives it no chance to tidy up.
    status, _ = run_and_stop(lambda run: run.send_signal(signal.SIGKILL), 2)
    assert status == -signal.SIGKILL
    done = check_final_names()
    assert 4 <= len(done) < len(expected)

    # Leftover temporaries: one of a process that is gone (removed by the
    # next run) and one of a live process (left alone); neither counts as an
    # output of the file it is named after.
    gone = subprocess.Popen(["true"])
    gone.wait()
    victim = sorted(set(expected) - done)[0]
    stale = out / os.path.dirname(victim) / f".{os.path.basename(victim)}.ppmctmp-{_atomic.HOST}-{gone.pid}-0badf00d"
    live = out / os.path.dirname(victim) / f".{os.path.basename(victim)}.ppmctmp-{_atomic.HOST}-{os.getpid()}-0badf00d"
    stale.parent.mkdir(parents=True, exist_ok=True)
    stale.write_bytes(b"partial")
    live.write_bytes(b"partial")

    status, summary = run_json(["compress", "src", "-o", "out", "--jobs", "2"], tmp_path)
    assert status == 0, summary
    assert summary_counts(summary) == (len(expected) - len(done), len(done), 0)
    assert check_final_names() == set(expected)
    assert not stale.exists()
    assert temporaries(out) == [str(live.relative_to(out))]
    # The manifest, written by none of the stopped runs, is whole after the
    # resumed one: the outputs it skipped were hashed for it.
    live.unlink()
    status, summary = run_json(["verify", "out", "--decode", "--jobs", "2"], tmp_path)
    assert status == 0 and summary["counts"]["intact"] == len(expected), summary


# Where the damage comes from: "write" flips one bit of the bytes on their
# way to the file, as a failing disk or cable might; "codec" makes the coder
# return a valid container of slightly different pixels, which only decoding
# can catch.
@pytest.mark.parametrize(
    "mode,codec,fault,reason",
    [
        ("compress", "cm", "write", "the file read back differs"),
        ("compress", "fse", "write", "the file read back differs"),
        ("decompress", "fse", "write", "the file read back differs"),
        ("compress", "cm", "codec", "does not decode to the input"),
        ("compress", "fse", "codec", "does not decode to the input"),
    ],
)
def test_verify_catches_a_corrupted_output(tmp_path, monkeypatch, capsys, sample_ppm, mode, codec, fault, reason):
    image = read_ppm(sample_ppm)[:20, :30]
    originals = {"a.ppm": ppm(image), "b.txt": b"some text\n" * 10}
    (tmp_path / "src").mkdir()
    for name, data in originals.items():
        if mode == "compress":
            (tmp_path / "src" / name).write_bytes(data)
        else:
            (tmp_path / "src" / (name + EXT[codec])).write_bytes(ppmcodecs.compress_bytes(data, codec))
    if mode == "compress":
        produced = {name: ppmcodecs.compress_bytes(data, codec) for name, data in originals.items()}
        out_name = {name: name + EXT[codec] for name in originals}
    else:
        produced, out_name = originals, {name: name for name in originals}

    if fault == "write":
        write = _atomic.write_atomically

        def corrupting_write(dst, payload, **options):
            if bytes(payload) == produced["a.ppm"]:
                payload = bytearray(payload)
                payload[len(payload) // 2] ^= 0x10
            write(dst, payload, **options)

        monkeypatch.setattr(_atomic, "write_atomically", corrupting_write)
    else:
        compress = ppmcodecs._files._compress_owned
        changed = image.copy()
        changed[10, 10, 1] ^= 1

        def wrong_compress(data, codec="cm", astro=False, progress=None):
            return compress(bytearray(ppm(changed)) if data == originals["a.ppm"] else data, codec, astro)

        monkeypatch.setattr(task, "_compress_owned", wrong_compress)

    monkeypatch.chdir(tmp_path)
    for verify, out in ((True, "checked"), (False, "unchecked")):
        args = [mode, "src", "-o", out, "--jobs", "1"] + (["--codec", codec] if mode == "compress" else [])
        status, summary = main_json(capsys, *args, *(["--verify"] if verify else []))
        victim = tmp_path / out / "src" / out_name["a.ppm"]
        assert (tmp_path / out / "src" / out_name["b.txt"]).read_bytes() == produced["b.txt"]
        assert temporaries(tmp_path / out) == []
        if verify:
            assert status == 1, summary
            [(path, why)] = outcomes(summary).items()
            assert path.startswith("src/a.ppm") and why.startswith("verification failed: ") and reason in why, summary
            assert not victim.exists()
        else:
            # Without --verify the damage goes through: the fault is real.
            assert status == 0, summary
            assert victim.read_bytes() != produced["a.ppm"]


@pytest.mark.parametrize(
    "codec, header",
    [
        ("fse", b"P6\n-4294967292 2\n255\n"),  # a width of 4, as scanf reads it
        ("fse", b"P6\n\t4\v +2 0255\r"),
        ("cm", b"P6\n4 2\n255\n"),
        ("cm", b"P6\n4\t2 255\n"),
    ],
)
def test_verify_finds_the_pixels_where_the_codec_read_them(tmp_path, capsys, monkeypatch, codec, header):
    # Headers that only the codec's own reading gets right, and bytes after
    # the pixels: the check compares the pixels the codec coded.
    data = header + bytes(range(24)) + b"trailer"
    assert ppmcodecs.ppm_info(data)[:2] == (4, 2)
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "a.ppm").write_bytes(data)
    monkeypatch.chdir(tmp_path)
    status, summary = main_json(capsys, "compress", "src", "-o", "out", "--codec", codec, "--verify", "--jobs", "1")
    assert status == 0, summary
    container = (tmp_path / "out" / "src" / ("a.ppm" + EXT[codec])).read_bytes()
    assert container == ppmcodecs.compress_bytes(data, codec)
    info = (ppmcodecs.cm_info if codec == "cm" else ppmcodecs.fse_info)(container)
    assert info[:3] == ("image", 4, 2)


def test_cluster_run_survives_a_killed_worker(tree, local_runs, tmp_path, monkeypatch):
    distributed = pytest.importorskip("distributed")
    monkeypatch.setenv("PYTHONPATH", cli_env()["PYTHONPATH"])  # the workers import this package
    reference, local = local_runs["cm"]
    out = tmp_path / "out"
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None,
                                  silence_logs=logging.CRITICAL) as cluster, distributed.Client(cluster) as client:
        pids = client.run(os.getpid)
        run = subprocess.Popen(cli("compress", "src", "-o", str(out), "--scheduler", cluster.scheduler_address,
                                   "--json"),
                               cwd=tree, env=cli_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        killed = None
        deadline = time.monotonic() + 60
        while killed is None and run.poll() is None and time.monotonic() < deadline:
            busy = [address for address, keys in client.processing().items() if keys and address in pids]
            if busy and out.exists() and files_under(out):
                os.kill(pids[busy[0]], signal.SIGKILL)
                killed = busy[0]
            time.sleep(0.01)
        stdout, stderr = run.communicate(timeout=120)
    assert killed, "the run ended before a worker could be killed"
    local_status, local = local
    assert run.returncode == local_status == 1, stdout + stderr
    summary = json.loads(stdout)
    assert failed_paths(summary) == failed_paths(local)
    # A worker killed after its output was renamed into place, before the
    # scheduler heard of it, leaves a complete output; the retried task then
    # finds it and counts the file as skipped. That is the one difference a
    # kill may make.
    coded, skipped, failed = summary_counts(summary)
    local_coded, local_skipped, local_failed = summary_counts(local)
    assert (coded + skipped, failed) == (local_coded + local_skipped, local_failed)
    assert skipped <= 1 + local_skipped, summary
    assert files_under(out) == files_under(reference)
    for rel in files_under(reference):
        assert (out / rel).read_bytes() == (reference / rel).read_bytes(), rel


def test_walk_rules_force_and_outside_sources(tmp_path, monkeypatch, capsys):
    top = tmp_path / "top"
    (top / "sub").mkdir(parents=True)
    (tmp_path / "elsewhere").mkdir()
    (top / "x.ppm").write_bytes(ppm(np.full((3, 4, 3), 7, np.uint8)))
    (top / "sub" / "y.txt").write_bytes(b"y")
    (tmp_path / "elsewhere" / "z.txt").write_bytes(b"z")
    os.symlink("..", top / "sub" / "loop")  # back into the tree: not followed
    os.symlink("../elsewhere", top / "ext")  # out of it: followed
    monkeypatch.chdir(top)

    def run(*args):
        return main_json(capsys, "compress", *args, "--codec", "fse", "--jobs", "1")

    # OUT inside the SRC it mirrors: the second run finds only its inputs again.
    for attempt in range(2):
        status, summary = run(".", "-o", "out")
        assert status == 0, summary
        assert summary_counts(summary) == ((3, 0, 0) if attempt == 0 else (0, 3, 0))
        assert summary["notes"] == ["./sub/loop: not followed, a link to a directory that contains it"]
    assert outputs_under(top / "out") == ["ext/z.txt.fsc", "sub/y.txt.fsc", "x.ppm.fsc"]

    # An existing output is never looked into without --force, and replaced with it.
    good = (top / "out" / "x.ppm.fsc").read_bytes()
    (top / "out" / "x.ppm.fsc").write_bytes(b"damaged")
    assert run(".", "-o", "out")[0] == 0
    assert (top / "out" / "x.ppm.fsc").read_bytes() == b"damaged"
    assert run(".", "-o", "out", "--force")[0] == 0
    assert (top / "out" / "x.ppm.fsc").read_bytes() == good

    # A source outside the working directory keeps only its own name under OUT.
    for outside, expected in ((str(top / "sub"), "sub/y.txt.fsc"), ("../top/x.ppm", "x.ppm.fsc"),
                              ("sub/../x.ppm", "x.ppm.fsc")):
        status, summary = run(outside, "-o", "mirrored")
        assert status == 0, summary
        assert (top / "mirrored" / expected).is_file(), outside

    # Two inputs that decompress to one name: one wins, the other is reported.
    # Extensions are read in any case, as decompress_file reads them.
    (top / "pair").mkdir()
    (top / "pair" / "q.cm").write_bytes(ppmcodecs.compress_bytes(b"q", "cm"))
    (top / "pair" / "q.fsc").write_bytes(ppmcodecs.compress_bytes(b"q", "fse"))
    (top / "pair" / "R.FSC").write_bytes(ppmcodecs.compress_bytes(b"r", "fse"))
    status, summary = main_json(capsys, "decompress", "pair", "-o", "restored", "--jobs", "1")
    assert status == 1
    assert outcomes(summary) == {"pair/q.fsc": "same output as pair/q.cm"}
    assert (top / "restored" / "pair" / "q").read_bytes() == b"q"
    assert (top / "restored" / "pair" / "R").read_bytes() == b"r"


def test_progress_bar_on_a_terminal_and_lines_otherwise(tmp_path):
    (tmp_path / "src").mkdir()
    for i in range(3):
        (tmp_path / "src" / f"{i}.txt").write_bytes(b"x" * 1000)
    master, slave = os.openpty()
    try:
        run = subprocess.run(cli("compress", "src", "-o", "bar", "--codec", "fse"), cwd=tmp_path, env=cli_env(),
                             stdout=subprocess.PIPE, stderr=slave, timeout=60)
        os.close(slave)
        chunks = []
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            chunks.append(chunk)
    finally:
        os.close(master)
    bar = b"".join(chunks).decode(errors="replace")
    assert run.returncode == 0
    assert "3/3 files" in bar and "B/s" in bar, bar

    plain = run_cli(["compress", "src", "-o", "lines", "--codec", "fse"], tmp_path)
    assert plain.returncode == 0
    assert plain.stderr.startswith("compress: 3 files, 3.00kB") and "\r" not in plain.stderr, plain.stderr


def test_help_documents_the_command(tmp_path):
    texts = []
    for args in (["--help"], ["compress", "--help"], ["decompress", "--help"], ["verify", "--help"]):
        run = run_cli(args, tmp_path)
        assert run.returncode == 0, run.stderr
        texts.append(run.stdout)
    for option in ("--codec", "--jobs", "--verify", "--scheduler", "--force", "-o OUT", "--json", "--tls-cert"):
        assert option in texts[1], option
    for option in ("--max-pixels", "--max-bytes", "268435456", "2147483648"):
        assert option in texts[2] and option in texts[3], option
    assert "--decode" in texts[3]
    assert "astro" in texts[0] and "every worker sees" in texts[1] and "in any case" in texts[0]


def flip_bit(path):
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 0x04
    path.write_bytes(data)


def truncate(path):
    path.write_bytes(path.read_bytes()[:-3])


# Faults injected into an archive, and what verify makes of each, without
# and with --decode. A flipped bit in a stored (pass-through) file decodes to
# other bytes; a truncated fsecodec image does not decode at all.
ARCHIVE_FAULTS = {
    "src/flipped.txt.fsc": (flip_bit, "changed", "changed"),
    "src/truncated.ppm.fsc": (truncate, "changed", "undecodable"),
    "src/deleted.ppm.fsc": (os.unlink, "missing", "missing"),
    "src/extra.fsc": (lambda path: path.write_bytes(b"not listed"), "extra", "extra"),
}


def test_manifest_and_verify_catch_every_injected_fault(tmp_path, monkeypatch, capsys, sample_ppm):
    chelsea = read_ppm(sample_ppm)
    (tmp_path / "src" / "sub").mkdir(parents=True)
    originals = {
        "src/flipped.txt": b"stored as it is\n" * 30,
        "src/truncated.ppm": ppm(chelsea[:30, :40]),
        "src/deleted.ppm": ppm(chelsea[40:50, :20]),
        "src/sub/kept.ppm": ppm(chelsea[::30, ::30]),
    }
    for rel, data in originals.items():
        (tmp_path / rel).write_bytes(data)
    monkeypatch.chdir(tmp_path)

    def compress(*args):
        return main_json(capsys, "compress", "src", "-o", "arc", "--codec", "fse", "--jobs", "1", *args)

    def verify(*args):
        return main_json(capsys, "verify", "arc", "--jobs", "1", *args)

    assert compress()[0] == 0
    manifest = (tmp_path / "arc" / MANIFEST_NAME).read_bytes()
    entries = [json.loads(line) for line in manifest.splitlines()[1:]]
    for entry in entries:
        original = (tmp_path / entry["path"]).read_bytes()
        container = (tmp_path / "arc" / entry["container"]).read_bytes()
        assert entry["container"] == entry["path"] + ".fsc" and entry["codec"] == "fse"
        assert (entry["size"], entry["sha256"]) == (len(original), hashlib.sha256(original).hexdigest())
        assert (entry["container_size"], entry["container_sha256"]) == (
            len(container), hashlib.sha256(container).hexdigest())
    assert sorted(e["path"] for e in entries) == sorted(originals)

    # Resumed, forced, or rebuilt for outputs that lost their manifest, the
    # manifest comes out the same.
    (tmp_path / "arc" / MANIFEST_NAME).write_bytes(manifest.splitlines(keepends=True)[0])
    for args in ((), (), ("--force",)):
        status, summary = compress(*args)
        assert status == 0 and summary["counts"]["coded"] == (len(originals) if args else 0), summary
        assert (tmp_path / "arc" / MANIFEST_NAME).read_bytes() == manifest, args
    for args in ((), ("--decode",)):
        status, summary = verify(*args)
        assert status == 0 and summary["counts"]["intact"] == len(originals), summary

    for rel, (inject, _, _) in ARCHIVE_FAULTS.items():
        inject(tmp_path / "arc" / rel)
    for args, column in (((), 1), (("--decode",), 2)):
        status, summary = verify(*args)
        assert status == 1, summary
        found = {f["path"]: f["outcome"] for f in summary["files"] if f["outcome"] != "intact"}
        assert found == {f"arc/{rel}": fault[column] for rel, fault in ARCHIVE_FAULTS.items()}, args
    # The human summary names them too.
    assert batch.main(["verify", "arc", "--jobs", "1"]) == 1
    text = capsys.readouterr().out
    assert all(f"arc/{rel}: " in text for rel in ARCHIVE_FAULTS), text

    # decompress checks what it restores against the manifest and writes
    # nothing for a file that does not match.
    status, summary = main_json(capsys, "decompress", "arc", "-o", "back", "--jobs", "1")
    assert status == 1
    failed = outcomes(summary)
    assert "the manifest" in failed.pop("arc/src/flipped.txt.fsc")
    assert set(failed) == {"arc/src/truncated.ppm.fsc", "arc/src/extra.fsc"}, failed
    assert outputs_under(tmp_path / "back") == ["src/sub/kept.ppm"]
    assert summary["notes"] == ["arc: 1 files not in its manifest, restored unchecked"], summary


# Decoding limits: containers that announce huge outputs are refused from
# their headers, naming the limit, and the other files go on. The fsecodec
# one is a valid 20000 x 20000 image of run chunks (kind 1: one byte
# repeated over the chunk's length) in about 100 kB, 1.2 GB decoded.
def fsc_run_bomb(width=20000, height=20000):
    chunks = []
    for _ in range(3):
        left = width * height
        while left:
            length = min(left, 60000)
            chunks.append(struct.pack("<HHB", 1, length, 0x80))
            left -= length
    return struct.pack("<HHB", width, height, 0) + b"".join(chunks)


@pytest.mark.parametrize(
    "files,args,reasons",
    [
        ({"cm-bomb.cm": bytes.fromhex("45FFFF03FFFF03"), "fse-bomb.fsc": fsc_run_bomb()}, [],
         {"cm-bomb.cm": "65535 x 65535 image passes the limit of 268435456 pixels (--max-pixels)",
          "fse-bomb.fsc": "20000 x 20000 image passes the limit of 268435456 pixels (--max-pixels)"}),
        ({"data.cm": ppmcodecs.compress_bytes(b"x" * 5000, "cm")}, ["--max-bytes", "4096"],
         {"data.cm": "limit of 4096 bytes (--max-bytes)"}),
    ],
)
def test_decompress_refuses_outputs_over_its_limits(tmp_path, files, args, reasons):
    (tmp_path / "in").mkdir()
    for name, data in dict(files, **{"fine.txt.cm": ppmcodecs.compress_bytes(b"fine", "cm")}).items():
        (tmp_path / "in" / name).write_bytes(data)
    # Without the limits this would decode for hours; the timeout turns that into a failure.
    status, summary = run_json(["decompress", "in", "-o", "out", "--jobs", "1", *args], tmp_path, timeout=60)
    assert status == 1, summary
    failed = outcomes(summary)
    assert set(failed) == {f"in/{name}" for name in reasons}, failed
    for name, reason in reasons.items():
        assert reason in failed[f"in/{name}"], failed
    assert (tmp_path / "out" / "in" / "fine.txt").read_bytes() == b"fine"


@pytest.mark.parametrize("out", ["a-file/out", "a-file"])
def test_an_output_directory_that_cannot_be_written_stops_the_run_before_coding(tmp_path, out):
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "x.txt").write_bytes(b"x")
    (tmp_path / "a-file").write_bytes(b"in the way")
    run = run_cli(["compress", "src", "-o", out, "--jobs", "1"], tmp_path)
    assert run.returncode == 2, run.stdout + run.stderr
    assert run.stdout == "" and f"cannot write to {out}" in run.stderr, run.stderr


@pytest.mark.parametrize("codec", ["cm", "fse"])
def test_both_codecs_skip_existing_outputs_and_replace_them_with_force(tmp_path, monkeypatch, capsys, codec):
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "x.txt").write_bytes(b"text " * 50)
    monkeypatch.chdir(tmp_path)
    container = ppmcodecs.compress_bytes(b"text " * 50, codec)
    for mode, src, out, made, good in (("compress", "src", "arc", f"arc/src/x.txt{EXT[codec]}", container),
                                       ("decompress", "arc", "back", "back/src/x.txt", b"text " * 50)):
        args = [mode, src, "-o", out, "--jobs", "1"] + (["--codec", codec] if mode == "compress" else [])
        (tmp_path / made).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / made).write_bytes(b"already here")
        status, summary = main_json(capsys, *args)
        assert status == 0 and summary_counts(summary) == (0, 1, 0), summary
        assert (tmp_path / made).read_bytes() == b"already here"
        status, summary = main_json(capsys, *args, "--force")
        assert status == 0 and summary_counts(summary) == (1, 0, 0), summary
        assert (tmp_path / made).read_bytes() == good


class RecordingSink:
    def __init__(self):
        self.events = []

    def finished(self, index, record):
        self.events.append(("finished", index, record["status"]))

    def moved(self, index, fraction):
        self.events.append(("moved", index, fraction))

    def tick(self):
        pass


@pytest.mark.parametrize("processes", [1, 2])
def test_a_cm_file_reports_its_rows_while_it_is_coded(tmp_path, sample_ppm, processes):
    from ppmcodecs.batch import local, plan

    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "a.ppm").write_bytes(sample_ppm.read_bytes())
    (tmp_path / "src" / "b.txt").write_bytes(b"b")
    options = {"codec": "cm", "verify": False, "force": False, "max_pixels": None, "max_bytes": None}
    jobs = plan.plan("compress", [str(tmp_path / "src")], str(tmp_path / "out"), options).jobs
    sink = RecordingSink()
    if processes == 1:
        local.run_here(jobs, sink)
    else:
        local.run_pool(jobs, processes, sink)
    image = next(i for i, job in enumerate(jobs) if job.src.endswith("a.ppm"))
    mine = [event for event in sink.events if event[1] == image]
    assert mine[-1] == ("finished", image, "coded") and len(mine) >= 2, sink.events
    assert all(kind == "moved" and 0 < fraction <= 1 for kind, _, fraction in mine[:-1]), mine


def test_a_tls_scheduler_address_reaches_a_cluster_that_requires_tls(tmp_path, monkeypatch):
    distributed = pytest.importorskip("distributed")
    x509 = pytest.importorskip("cryptography.x509")
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec

    # One self-signed certificate for 127.0.0.1 serves as CA, server and client.
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(x509.oid.NameOID.COMMON_NAME, "ppmcodecs test")])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (
        x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
        .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=1))
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                       critical=False)
        .sign(key, hashes.SHA256())
    )
    pem = tmp_path / "cert.pem"
    pem.write_bytes(cert.public_bytes(serialization.Encoding.PEM) + key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
    security = distributed.security.Security(tls_ca_file=str(pem), tls_client_cert=str(pem),
                                             tls_scheduler_cert=str(pem), tls_worker_cert=str(pem),
                                             require_encryption=True)
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "x.txt").write_bytes(b"over tls")
    monkeypatch.setenv("PYTHONPATH", cli_env()["PYTHONPATH"])
    with distributed.LocalCluster(n_workers=1, processes=True, threads_per_worker=1, dashboard_address=None,
                                  protocol="tls", host="127.0.0.1", security=security,
                                  silence_logs=logging.CRITICAL) as cluster:
        address = cluster.scheduler_address
        assert address.startswith("tls://127.0.0.1:")
        run = run_cli(["compress", "src", "-o", "out", "--codec", "fse", "--scheduler", address,
                       "--tls-ca-file", str(pem), "--tls-cert", str(pem)], tmp_path, timeout=120)
        assert run.returncode == 0, run.stdout + run.stderr
    assert (tmp_path / "out" / "src" / "x.txt.fsc").read_bytes() == ppmcodecs.compress_bytes(b"over tls", "fse")
    run = run_cli(["compress", "src", "-o", "o2", "--scheduler", "tcp://127.0.0.1:1", "--tls-cert", str(pem)], tmp_path)
    assert run.returncode == 2 and "tls://" in run.stderr, run.stderr
