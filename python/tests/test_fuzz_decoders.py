"""The decoders' fuzz run (fuzz_decoders.py, run by ./test.sh for a few
seconds): a short run passes, and a child that dies is reported with its
input."""

import os
import pathlib
import subprocess
import sys
import textwrap

import ppmcodecs

import fuzz_decoders

PACKAGE_PARENT = str(pathlib.Path(ppmcodecs.__file__).resolve().parent.parent)


def test_a_short_run_finds_nothing():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([PACKAGE_PARENT, os.environ.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, fuzz_decoders.__file__, "1", "7"], env=env, capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert "no crash" in run.stdout


def test_a_crash_is_reported_with_its_input(tmp_path):
    # A stand-in for a decoder that divides by zero on the input it was given.
    last = tmp_path / "last"
    script = textwrap.dedent(f"""
        import os, signal
        open({str(last)!r}, "wb").write(bytes([0x45, 0x00, 0x05]))
        os.kill(os.getpid(), signal.SIGFPE)
    """)
    status, report = fuzz_decoders.supervise([sys.executable, "-c", script], str(last), tmp_path)
    assert status == 1
    assert "SIGFPE" in report and "450005" in report
    assert (tmp_path / "fuzz-decoders-450005.bin").read_bytes() == b"\x45\x00\x05"


def test_an_unexpected_exception_is_a_failure(monkeypatch, capsys):
    # A decoder may answer only with a result or CodecError.
    def decode(data):
        raise ValueError("PyCapsule_New called with null pointer")

    monkeypatch.setattr(fuzz_decoders, "decode_everywhere", decode)
    assert fuzz_decoders.child(5, 1, os.devnull) == 1
    assert "null pointer" in capsys.readouterr().err
