#!/usr/bin/env python3
"""The banded CM container against the plain one, measured side by side.

    bench/cm/banded.py speed IMAGE [--bands N] [--runs R] [--bin DIR]
    bench/cm/banded.py sizes IMAGE... [--bands 2,4,auto] [--bin DIR]
    bench/cm/banded.py rows IMAGE [--bands N|auto] [--runs R] [--bin DIR]

speed: cmenc IMAGE and cmenc --bands N IMAGE, then cmdec of each, in
interleaved rounds (bench/measure.py); reports the median wall time of each
and the median of the per-round ratios banded/plain, both ways (lower is
faster), and the sizes.
sizes: the size of each band choice against the plain container, per image
and in total (bytes, not time).
rows: the image coded once with bands, then cm_decode_rows decoding the top
tenth of its rows and the whole image, interleaved; the ratio of their wall
times.
The programs come from DIR (default build/bin of this tree)."""
import argparse
import os
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import measure  # noqa: E402


def pixels_of(ppm):
    with open(ppm, "rb") as f:
        fields = f.read(64).split()
    return int(fields[1]), int(fields[2])


def encode(bin_dir, ppm, out, bands=None):
    argv = [os.path.join(bin_dir, "cmenc")]
    if bands is not None:
        argv += ["--bands", str(bands)]
    return measure.run(argv + [ppm, out])


def speed(args, work):
    plain, banded = os.path.join(work, "plain.cm"), os.path.join(work, "banded.cm")
    cmdec = os.path.join(args.bin, "cmdec")
    variants = {
        "plain": lambda: (encode(args.bin, args.image, plain),
                          measure.run([cmdec, plain, os.path.join(work, "plain.ppm")])),
        "banded": lambda: (encode(args.bin, args.image, banded, args.bands),
                           measure.run([cmdec, banded, os.path.join(work, "banded.ppm")])),
    }
    rounds = measure.interleave(variants, args.runs)
    for name in variants:
        with open(os.path.join(work, f"{name}.ppm"), "rb") as a, open(args.image, "rb") as b:
            if a.read() != b.read():
                sys.exit(f"{name}: the restored image differs")
    print(f"{os.path.basename(args.image)}: {args.runs} rounds, --bands {args.bands}")
    for i, direction in enumerate(("cmenc", "cmdec")):
        p = [r[i].wall for r in rounds["plain"]]
        b = [r[i].wall for r in rounds["banded"]]
        pc = [r[i].cpu for r in rounds["plain"]]
        bc = [r[i].cpu for r in rounds["banded"]]
        ratio = measure.spread(n / max(r, 1e-9) for r, n in zip(p, b))
        print(f"  {direction}: wall plain {measure.spread(p):.2f} s, banded {measure.spread(b):.2f} s; "
              f"cpu plain {measure.spread(pc):.2f} s, banded {measure.spread(bc):.2f} s; "
              f"banded/plain wall {ratio:.3f}")
    ps, bs = os.path.getsize(plain), os.path.getsize(banded)
    print(f"  size: plain {ps}, banded {bs} ({100 * (bs / ps - 1):+.2f}%)")


def sizes(args, work):
    choices = args.bands.split(",")
    totals = {c: 0 for c in ["plain"] + choices}
    print(f"{'image':<34} {'pixels':>10} {'plain':>10} " + " ".join(f"{c:>16}" for c in choices))
    for ppm in args.images:
        width, height = pixels_of(ppm)
        row = {}
        for choice in ["plain"] + choices:
            out = os.path.join(work, "out.cm")
            encode(args.bin, ppm, out, None if choice == "plain" else choice)
            row[choice] = os.path.getsize(out)
            totals[choice] += row[choice]
        cells = " ".join(f"{row[c]:>8} {100 * (row[c] / row['plain'] - 1):+6.2f}%" for c in choices)
        print(f"{os.path.basename(ppm)[:34]:<34} {width * height:>10} {row['plain']:>10} {cells}")
    cells = " ".join(f"{totals[c]:>8} {100 * (totals[c] / totals['plain'] - 1):+6.2f}%" for c in choices)
    print(f"{'total':<34} {'':>10} {totals['plain']:>10} {cells}")


def rows(args, work):
    banded = os.path.join(work, "banded.cm")
    encode(args.bin, args.image, banded, args.bands)
    _, height = pixels_of(args.image)
    tool = os.path.join(args.bin, "cm_decode_rows")
    tenth = max(height // 10, 1)
    variants = {
        "whole": lambda: measure.run([tool, banded, "0", str(height)]),
        "top tenth": lambda: measure.run([tool, banded, "0", str(tenth)]),
    }
    rounds = measure.interleave(variants, args.runs)
    whole = [s.wall for s in rounds["whole"]]
    top = [s.wall for s in rounds["top tenth"]]
    print(f"{os.path.basename(args.image)}, --bands {args.bands}, rows 0-{tenth - 1} of {height}: "
          f"whole {measure.spread(whole):.2f} s, top tenth {measure.spread(top):.2f} s, "
          f"top/whole {measure.spread(t / w for t, w in zip(top, whole)):.3f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=("speed", "sizes", "rows"))
    ap.add_argument("images", nargs="+")
    ap.add_argument("--bands", default=None)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    args = ap.parse_args()
    args.image = args.images[0]
    if args.bands is None:
        args.bands = {"speed": "2", "sizes": "2,4,auto", "rows": "auto"}[args.what]
    with tempfile.TemporaryDirectory() as work:
        {"speed": speed, "sizes": sizes, "rows": rows}[args.what](args, work)


if __name__ == "__main__":
    main()
