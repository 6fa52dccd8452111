#!/usr/bin/env python3
"""Compares the speed of builds, or of the CM model's kernel paths, side by side.

    bench/cm/compare_builds.py [--ref COMMIT | --ref-bin DIR] [--new-bin DIR]
                               [--codec cm|fse] [--runs N] IMAGE...
    bench/cm/compare_builds.py --paths LIST [--codec cm|fse] [--new-bin DIR] [--runs N] IMAGE...

Builds: the reference is the programs built from COMMIT (default HEAD, built
in a temporary worktree) or found in DIR; the new build is the working tree's
build/bin (or --new-bin). Both must write identical files and restore the
image. Kernel paths (--paths avx2,portable, or "all" for every path the
processor has): cm_kernel_path of the new build encodes and decodes on each
path, which must all write the same container; with --codec fse,
fsecodec_kernel_path does the same for fsecodec's paths (avx2, vec128,
portable), on one thread.

The variants run interleaved, N rounds of one compression and one
decompression each (bench/measure.py), so that drift in the machine's speed
affects them alike. Reported per image, direction and variant: MB/s of PPM
(10^6 bytes of the input image per second of whole-process wall time; median
and range over the rounds), peak memory, and against the first variant the
speed ratio of wall time and of CPU time (user + system), each the median of
the per-round ratios with its smallest and largest value, and "best", the
ratio of the fastest wall times, the figure a machine whose speed drifts
from run to run disturbs least."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import measure  # noqa: E402

DIRECTIONS = ("enc", "dec")


def build_commit(commit, where):
    """Programs of COMMIT built in a worktree under where; returns (bin dir, tree)."""
    tree = os.path.join(where, "tree")
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", "-q", tree, commit], check=True)
    build = os.path.join(where, "build")
    subprocess.run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DPPMCODECS_BENCHMARKS=OFF", "-DPPMCODECS_PYTHON=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2), "--target", "cmenc", "cmdec",
                    "fsecodec"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "bin"), tree


def program_variant(bin_dir, codec):
    """enc and dec commands of a build's programs: (image, packed, restored) -> argv."""
    if codec == "fse":
        exe = os.path.join(bin_dir, "fsecodec")
        return (lambda i, p, r: [exe, "c", i, p]), (lambda i, p, r: [exe, "d", p, r])
    return (lambda i, p, r: [os.path.join(bin_dir, "cmenc"), i, p]), (
        lambda i, p, r: [os.path.join(bin_dir, "cmdec"), p, r])


def path_tool(bin_dir, codec):
    return os.path.join(bin_dir, "fsecodec_kernel_path" if codec == "fse" else "cm_kernel_path")


def path_variant(bin_dir, codec, path):
    """enc and dec commands of the codec's kernel path tool on one path; its
    dec checks the image itself and writes no file."""
    exe = path_tool(bin_dir, codec)
    return (lambda i, p, r: [exe, "--path", path, "enc", i, p]), (
        lambda i, p, r: [exe, "--path", path, "dec", p, i])


def same_file(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()


def compare_image(image, variants, runs, work, restores):
    """Interleaved rounds of every variant on image; returns {name: [(enc, dec)]}."""

    def one_round(name):
        enc, dec = variants[name]
        packed, restored = os.path.join(work, f"{name}.packed"), os.path.join(work, f"{name}.out")
        for f in (packed, restored):
            if os.path.exists(f):
                os.remove(f)
        return measure.run(enc(image, packed, restored)), measure.run(dec(image, packed, restored))

    results = measure.interleave({name: (lambda n=name: one_round(n)) for name in variants}, runs)
    names = list(variants)
    for name in names:
        if restores and not same_file(os.path.join(work, f"{name}.out"), image):
            sys.exit(f"{name} does not restore {image}")
        if not same_file(os.path.join(work, f"{name}.packed"), os.path.join(work, f"{names[0]}.packed")):
            sys.exit(f"{name} and {names[0]} write different files for {image}")
    return results


def print_image(image, results):
    size = os.path.getsize(image)
    label = os.path.splitext(os.path.basename(image))[0][:24]
    names = list(results)
    for d, direction in enumerate(DIRECTIONS):
        first = [pair[d] for pair in results[names[0]]]
        for name in names:
            samples = [pair[d] for pair in results[name]]
            walls = [s.wall for s in samples]
            speed = measure.spread(walls).scaled(size / 1e6)
            line = (f"{label:24} {direction:3} {name:8} {speed:21.3f} "
                    f"{(measure.peak(samples) or 0) / 1024:7.1f}")
            if name != names[0]:
                wall = measure.ratio([s.wall for s in first], walls)
                cpu = measure.ratio([s.cpu for s in first], [s.cpu for s in samples])
                best = min(s.wall for s in first) / min(walls)
                line += f" {wall:18.3f} {cpu:18.3f} {best:6.3f}"
            print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ref", default="HEAD", help="commit to build as the reference (default HEAD)")
    parser.add_argument("--ref-bin", help="directory of reference programs instead of building --ref")
    parser.add_argument("--new-bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--codec", choices=("cm", "fse"), default="cm")
    parser.add_argument("--paths", help="compare kernel paths of the new build instead of two builds")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("images", nargs="+")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="compare-builds-")
    tree = None
    try:
        if args.paths:
            paths = args.paths.split(",")
            if args.paths == "all":
                listed = subprocess.run([path_tool(args.new_bin, args.codec), "--paths"], check=True,
                                        capture_output=True, text=True)
                paths = listed.stdout.split()
            variants = {p: path_variant(args.new_bin, args.codec, p) for p in paths}
        else:
            ref_bin = args.ref_bin
            if ref_bin is None:
                print(f"building {args.ref} ...", file=sys.stderr)
                ref_bin, tree = build_commit(args.ref, work)
            variants = {"ref": program_variant(ref_bin, args.codec), "new": program_variant(args.new_bin, args.codec)}
        print(f"{'image':24} {'dir':3} {'variant':8} {'MB/s (min-max)':>21} {'peakMiB':>7} "
              f"{'x wall (min-max)':>18} {'x cpu (min-max)':>18} {'best':>6}")
        for image in args.images:
            print_image(image, compare_image(image, variants, args.runs, work, restores=not args.paths))
        print("x: how many times faster than the first variant (median of the per-round ratios).")
    finally:
        if tree:
            subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", tree], check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
