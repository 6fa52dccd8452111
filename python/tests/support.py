"""Helpers for the module tests: PPM files, the programs, memory use."""

import os
import re
import subprocess

import numpy as np

_PPM = re.compile(rb"P6\s+(\d+)\s+(\d+)\s+255\s")


def read_ppm(path):
    """The pixels of a binary PPM file as a (height, width, 3) uint8 array."""
    data = open(path, "rb").read()
    header = _PPM.match(data)
    width, height = int(header[1]), int(header[2])
    pixels = np.frombuffer(data, np.uint8, width * height * 3, header.end())
    return pixels.reshape(height, width, 3)


def ppm_file(image):
    """The file cmdec and fsecodec write for an image."""
    height, width, _ = image.shape
    return b"P6\n%d %d\n255\n" % (width, height) + np.ascontiguousarray(image).tobytes()


def random_image(height, width, seed=0):
    """Noise with some structure, so that every coder path sees work."""
    rng = np.random.default_rng(seed)
    ramp = np.add.outer(np.arange(height), np.arange(width))[..., None] * np.array([3, 5, 7])
    return ((ramp + rng.integers(0, 24, (height, width, 3))) % 256).astype(np.uint8)


def run_program(bin_dir, *args, check=True, cwd=None):
    """Runs one of the programs; returns the completed process."""
    result = subprocess.run([str(bin_dir / args[0]), *map(str, args[1:])], capture_output=True, cwd=cwd)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} ended with status {result.returncode}: {result.stdout} {result.stderr}")
    return result


def program_output(bin_dir, tmp_path, program, mode, data, name="input"):
    """What a program writes for an input file holding data, or None when it
    fails. mode: None for cmenc/cmdec, "c"/"d" for fsecodec. The program runs
    in tmp_path and is given name and name.out as they are, so that only name
    can select fsecodec's astro mode."""
    src, dst = name, name + ".out"
    (tmp_path / src).parent.mkdir(parents=True, exist_ok=True)
    (tmp_path / src).write_bytes(data)
    if (tmp_path / dst).exists():
        (tmp_path / dst).unlink()
    args = [program, src, dst] if mode is None else [program, mode, src, dst]
    result = run_program(bin_dir, *args, check=False, cwd=tmp_path)
    return (tmp_path / dst).read_bytes() if result.returncode == 0 else None


def resident_bytes():
    """This process's resident memory (Linux)."""
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
