#!/usr/bin/env python3
"""fsecodec throughput and compressed size per image, side by side with
zstd -3 and cwebp -lossless -z 1 when those tools are installed.

Throughput is MB (10^6 bytes) of PPM per second of whole-process wall time,
the median of several runs. The big photograph is made by the
fsecodec_bench_image tool from the largest corpus photograph."""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time


def timed(cmd, runs, before=None):
    """Median wall time and median processor time (user + system) of a run."""
    walls, cpus = [], []
    for _ in range(runs):
        if before:
            before()
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        walls.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - usage.ru_utime + after.ru_stime - usage.ru_stime)
    return statistics.median(walls), statistics.median(cpus)


def remove(*paths):
    def run():
        for p in paths:
            if os.path.exists(p):
                os.remove(p)
    return run


def measure_fsecodec(exe, ppm, work, runs):
    packed = os.path.join(work, "out.fsc")
    restored = os.path.join(work, "out.ppm")
    tc = timed([exe, "c", ppm, packed], runs, remove(packed))
    td = timed([exe, "d", packed, restored], runs, remove(restored))
    with open(ppm, "rb") as a, open(restored, "rb") as b:
        if a.read() != b.read():
            sys.exit(f"fsecodec round trip differs for {ppm}")
    return os.path.getsize(packed), tc, td


def measure_zstd(ppm, work, runs):
    packed = os.path.join(work, "out.zst")
    restored = os.path.join(work, "out.zst.ppm")
    tc = timed(["zstd", "-3", "-q", "-f", ppm, "-o", packed], runs)
    td = timed(["zstd", "-d", "-q", "-f", packed, "-o", restored], runs)
    return os.path.getsize(packed), tc, td


def measure_cwebp(ppm, work, runs):
    packed = os.path.join(work, "out.webp")
    restored = os.path.join(work, "out.webp.ppm")
    tc = timed(["cwebp", "-quiet", "-lossless", "-z", "1", ppm, "-o", packed], runs)
    td = timed(["dwebp", "-quiet", packed, "-ppm", "-o", restored], runs)
    return os.path.getsize(packed), tc, td


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fsecodec", required=True)
    ap.add_argument("--image-tool", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--only-big", action="store_true")
    args = ap.parse_args()

    # The work folder's path must not contain "astro": that would switch
    # every image to astro mode.
    os.makedirs(args.workdir, exist_ok=True)
    big = os.path.join(args.workdir, "photo_2223x1500.ppm")
    if not os.path.exists(big):
        subprocess.run([args.image_tool, os.path.join(args.corpus, "motorcycle_right.ppm"), "3", big],
                       check=True)

    images = [big]
    if not args.only_big:
        images += sorted(os.path.join(args.corpus, f) for f in os.listdir(args.corpus) if f.endswith(".ppm"))

    tools = [("fsecodec", lambda p: measure_fsecodec(args.fsecodec, p, args.workdir, args.runs))]
    if shutil.which("zstd"):
        tools.append(("zstd -3", lambda p: measure_zstd(p, args.workdir, args.runs)))
    if shutil.which("cwebp") and shutil.which("dwebp"):
        tools.append(("cwebp -z 1", lambda p: measure_cwebp(p, args.workdir, args.runs)))

    # Wall-time figures are the targets; processor-time figures (cpu) show
    # what a run costs when other work shares the machine.
    print(f"{'image':<30} {'tool':<11} {'PPM bytes':>10} {'packed':>9} {'ratio':>6} "
          f"{'comp MB/s':>10} {'dec MB/s':>9} {'comp cpu':>9} {'dec cpu':>8}")
    for ppm in images:
        size = os.path.getsize(ppm)
        for name, measure in tools:
            packed, tc, td = measure(ppm)
            mb = size / 1e6
            print(f"{os.path.basename(ppm)[:30]:<30} {name:<11} {size:>10} {packed:>9} {size / packed:>6.2f} "
                  f"{mb / tc[0]:>10.1f} {mb / td[0]:>9.1f} {mb / tc[1]:>9.1f} {mb / td[1]:>8.1f}", flush=True)


if __name__ == "__main__":
    main()
