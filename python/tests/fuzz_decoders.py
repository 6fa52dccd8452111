"""Mutated containers through every decoder of the Python module, in a child
process, so that a crash of the interpreter is caught and reported with the
input that caused it.

    fuzz_decoders.py SECONDS [SEED]    run for about SECONDS (at most
                                       MAX_INPUTS inputs); status 1 and the
                                       input, in hex and in a file of the
                                       temporary directory, on a crash
    fuzz_decoders.py --replay FILE     decode one input in this process

The inputs start from real containers of both codecs and every kind and are
cut, overwritten, flipped, stretched and spliced; each goes to the decoders
of both codecs, under limits so that an announced huge image is refused
rather than decoded for hours. A decoder may return or raise CodecError;
any other exception fails the run too."""

import os
import pathlib
import random
import signal
import subprocess
import sys
import tempfile
import time
import traceback

# Enough for a long run on a fast machine; the time limit ends short runs.
MAX_INPUTS = 1_000_000
LIMITS = {"max_pixels": 1 << 12, "max_bytes": 1 << 16}
# Values worth writing over a size field's bytes: zero, one, the LEB128
# boundaries and the largest byte.
SIZE_BYTES = (0x00, 0x01, 0x0F, 0x10, 0x7F, 0x80, 0xFF)


def seeds():
    """Containers every encoder writes: CM images and data, fsecodec images
    (plain and astro) and the pass-through form, empty and one-pixel ones."""
    import numpy as np

    import ppmcodecs

    rng = np.random.default_rng(0)
    image = rng.integers(0, 256, (4, 5, 3), dtype=np.uint8)
    pixel = np.full((1, 1, 3), 7, np.uint8)
    return [
        ppmcodecs.cm_encode(image),
        ppmcodecs.cm_encode(pixel),
        ppmcodecs.cm_encode_bytes(b"hostile input, again and again. " * 4),
        ppmcodecs.cm_encode_bytes(b""),
        ppmcodecs.fse_encode(image),
        ppmcodecs.fse_encode(image, astro=True),
        ppmcodecs.fse_encode(pixel),
        ppmcodecs.compress_bytes(b"stored as it is", "fse"),
        ppmcodecs.compress_bytes(b"", "fse"),
    ]


def mutate(rng, data, others):
    """One to three changes to data."""
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        choice = rng.randrange(7)
        at = rng.randrange(len(data) + 1)
        if choice == 0:
            del data[at:]
        elif choice == 1 and data:
            data[min(at, len(data) - 1)] = rng.randrange(256)
        elif choice == 2 and data:
            data[min(at, len(data) - 1)] ^= 1 << rng.randrange(8)
        elif choice == 3:
            # The header's size fields sit in the first bytes of both formats.
            for i in range(rng.randint(1, 6)):
                if i < len(data):
                    data[i if rng.random() < 0.5 else rng.randrange(min(len(data), 11))] = rng.choice(SIZE_BYTES)
        elif choice == 4:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        elif choice == 5:
            del data[at : at + rng.randint(1, 8)]
        else:
            other = rng.choice(others)
            data[at:] = other[rng.randrange(len(other) + 1) :]
    return bytes(data)


def decode_everywhere(data):
    """Every decoder of the module on data; CodecError is an answer."""
    import ppmcodecs

    calls = (
        lambda: ppmcodecs.cm_info(data),
        lambda: ppmcodecs.cm_decode(data, **LIMITS),
        lambda: ppmcodecs.decompress_bytes(data, "cm", **LIMITS),
        lambda: ppmcodecs.fse_info(data),
        lambda: ppmcodecs.fse_decode(data, **LIMITS),
        lambda: ppmcodecs.fse_decode(data, threads=1, **LIMITS),
        lambda: ppmcodecs.decompress_bytes(data, "fse", **LIMITS),
    )
    for call in calls:
        try:
            call()
        except ppmcodecs.CodecError:
            pass


def child(seconds, seed, last_path):
    """The loop, run in the child: each input is written to last_path before
    it is decoded, so that the parent can name it if the child dies."""
    rng = random.Random(seed)
    others = seeds()
    end = time.monotonic() + seconds
    count = 0
    while count < MAX_INPUTS and time.monotonic() < end:
        data = mutate(rng, rng.choice(others), others)
        with open(last_path, "wb") as f:
            f.write(data)
        try:
            decode_everywhere(data)
        except Exception:
            traceback.print_exc()
            print(f"input {count}: {data.hex()}", file=sys.stderr)
            return 1
        count += 1
    print(f"fuzz_decoders: {count} inputs, seed {seed}, no crash")
    return 0


def supervise(command, last_path, report_dir):
    """Runs the child command; on a crash or a failure reports the last input
    it wrote and keeps it in report_dir. Returns (status, report)."""
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode == 0:
        return 0, run.stdout.strip()
    data = pathlib.Path(last_path).read_bytes() if os.path.exists(last_path) else b""
    kept = pathlib.Path(report_dir) / f"fuzz-decoders-{data.hex()[:16] or 'empty'}.bin"
    kept.write_bytes(data)
    cause = (f"signal {signal.Signals(-run.returncode).name}" if run.returncode < 0
             else f"status {run.returncode}")
    report = (f"fuzz_decoders: the decoding child ended with {cause} on the input {data.hex() or '(empty)'}, "
              f"kept in {kept}; replay it with --replay\n{run.stderr}")
    return 1, report


def main(argv):
    if argv[:1] == ["--replay"] and len(argv) == 2:
        decode_everywhere(pathlib.Path(argv[1]).read_bytes())
        return 0
    if argv[:1] == ["--child"] and len(argv) == 4:
        return child(float(argv[1]), int(argv[2]), argv[3])
    if len(argv) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    seconds, seed = float(argv[0]), int(argv[1]) if len(argv) == 2 else random.randrange(1 << 32)
    with tempfile.TemporaryDirectory() as scratch:
        last = os.path.join(scratch, "last-input")
        status, report = supervise([sys.executable, __file__, "--child", str(seconds), str(seed), last], last,
                                   tempfile.gettempdir())
    print(report, file=sys.stderr if status else sys.stdout)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
