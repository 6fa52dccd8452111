#!/usr/bin/env python3
"""Compares the speed of two builds of the programs, side by side in one run.

    bench/cm/compare_builds.py [--ref COMMIT | --ref-bin DIR] [--new-bin DIR]
                                    [--codec cm|fse] [--runs N] IMAGE...

The reference is the programs built from COMMIT (default HEAD, built in a
temporary worktree) or found in DIR; the new build is the working tree's
build/bin (or --new-bin). Runs are interleaved (reference then new, for each
image and direction, N times), so drift in the machine's speed affects both
alike. Reported per image and direction: MB/s of PPM (10^6 bytes of the
input image per second of whole-process wall time, median of the runs) and
the ratio new/reference as the median of the per-run ratios with its
smallest and largest value; then the same ratio of CPU time (user + system);
and "best", the ratio of the two builds' fastest wall times, the figure a
machine whose speed drifts from run to run disturbs least. Both builds must
write identical files."""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAMS = {"cm": ("cmenc", "cmdec"), "fse": ("fsecodec", "fsecodec")}


def build_commit(commit, where):
    """Programs of COMMIT built in a worktree under where; returns the bin dir."""
    tree = os.path.join(where, "tree")
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", "-q", tree, commit], check=True)
    build = os.path.join(where, "build")
    subprocess.run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DPPMCODECS_BENCHMARKS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2), "--target", "cmenc", "cmdec",
                    "fsecodec"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "bin"), tree


def command(bin_dir, codec, direction, src, dst):
    prog = os.path.join(bin_dir, PROGRAMS[codec][0 if direction == "enc" else 1])
    if codec == "fse":
        return [prog, "c" if direction == "enc" else "d", src, dst]
    return [prog, src, dst]


def run_once(cmd, dst):
    """Wall and CPU (user + system) seconds of one run."""
    if os.path.exists(dst):
        os.remove(dst)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ref", default="HEAD", help="commit to build as the reference (default HEAD)")
    parser.add_argument("--ref-bin", help="directory of reference programs instead of building --ref")
    parser.add_argument("--new-bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--codec", choices=sorted(PROGRAMS), default="cm")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("images", nargs="+")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="compare-builds-")
    tree = None
    try:
        ref_bin = args.ref_bin
        if ref_bin is None:
            print(f"building {args.ref} ...", file=sys.stderr)
            ref_bin, tree = build_commit(args.ref, work)
        builds = {"ref": ref_bin, "new": args.new_bin}
        ext = ".cm" if args.codec == "cm" else ".fsc"
        print(f"{'image':24} {'dir':3} {'ref MB/s':>9} {'new MB/s':>9} {'new/ref':>8} {'min':>6} {'max':>6} "
              f"{'cpu new/ref':>11} {'min':>6} {'max':>6} {'best':>6}")
        for image in args.images:
            size = os.path.getsize(image)
            name = os.path.splitext(os.path.basename(image))[0]
            times = {(b, d): [] for b in builds for d in ("enc", "dec")}
            cpu = {(b, d): [] for b in builds for d in ("enc", "dec")}
            for _ in range(args.runs):
                for direction in ("enc", "dec"):
                    for b, bin_dir in builds.items():
                        packed = os.path.join(work, f"{b}{ext}")
                        src, dst = (image, packed) if direction == "enc" else (packed, os.path.join(work, f"{b}.out"))
                        wall, used = run_once(command(bin_dir, args.codec, direction, src, dst), dst)
                        times[(b, direction)].append(wall)
                        cpu[(b, direction)].append(used)
            for b in builds:
                with open(os.path.join(work, f"{b}.out"), "rb") as f, open(image, "rb") as g:
                    if f.read() != g.read():
                        sys.exit(f"{b} build does not restore {image}")
            with open(os.path.join(work, f"ref{ext}"), "rb") as f, open(os.path.join(work, f"new{ext}"), "rb") as g:
                if f.read() != g.read():
                    sys.exit(f"the two builds write different containers for {image}")
            for direction in ("enc", "dec"):
                ref, new = times[("ref", direction)], times[("new", direction)]
                ratios = [r / n for r, n in zip(ref, new)]
                cpuRatios = [r / max(n, 1e-6) for r, n in zip(cpu[("ref", direction)], cpu[("new", direction)])]
                print(f"{name[:24]:24} {direction:3} {size / statistics.median(ref) / 1e6:9.3f} "
                      f"{size / statistics.median(new) / 1e6:9.3f} {statistics.median(ratios):8.3f} "
                      f"{min(ratios):6.3f} {max(ratios):6.3f} {statistics.median(cpuRatios):11.3f} "
                      f"{min(cpuRatios):6.3f} {max(cpuRatios):6.3f} {min(ref) / min(new):6.3f}")
    finally:
        if tree:
            subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", tree], check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
