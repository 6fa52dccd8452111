#!/usr/bin/env python3
"""fsecodec throughput and compressed size per image, side by side with
zstd -3 and cwebp -lossless -z 1 when those tools are installed, and with the
ppmcodecs Python module's compress_bytes/decompress_bytes (the same codec,
called in this process) when the module can be imported.

Throughput is MB (10^6 bytes) of PPM per second of wall time (whole process
for the programs, the call for the module), the median of interleaved rounds
(bench/measure.py); the cpu columns use processor time (user + system)
instead, which shows what a run costs when other work shares the machine.
The big photograph is made by the fsecodec_bench_image tool from the largest
corpus photograph."""
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import measure  # noqa: E402


def program(enc, dec, packed, restored):
    """A variant that runs two programs: enc(ppm) and dec() argv lists."""

    def run(ppm):
        for f in (packed, restored):
            if os.path.exists(f):
                os.remove(f)
        return measure.run(enc(ppm)), measure.run(dec()), packed, restored

    return run


def library(work):
    """A variant that calls the ppmcodecs module, or None without it."""
    try:
        import ppmcodecs
    except ImportError:
        return None
    packed, restored = os.path.join(work, "lib.fsc"), os.path.join(work, "lib.ppm")

    def run(ppm):
        with open(ppm, "rb") as f:
            data = f.read()
        out, enc = measure.call(ppmcodecs.compress_bytes, data, "fse")
        back, dec = measure.call(ppmcodecs.decompress_bytes, out, "fse")
        for path, content in ((packed, out), (restored, back)):
            with open(path, "wb") as f:
                f.write(content)
        return enc, dec, packed, restored

    return run


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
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
    big = measure.big_photograph(args.image_tool, args.corpus, args.workdir)

    images = [big]
    if not args.only_big:
        images += sorted(os.path.join(args.corpus, f) for f in os.listdir(args.corpus) if f.endswith(".ppm"))

    w = lambda name: os.path.join(args.workdir, name)  # noqa: E731
    tools = {"fsecodec": program(lambda p: [args.fsecodec, "c", p, w("out.fsc")],
                                 lambda: [args.fsecodec, "d", w("out.fsc"), w("out.ppm")], w("out.fsc"), w("out.ppm"))}
    module = library(args.workdir)
    if module:
        tools["module"] = module
    if shutil.which("zstd"):
        tools["zstd -3"] = program(lambda p: ["zstd", "-3", "-q", "-f", p, "-o", w("out.zst")],
                                   lambda: ["zstd", "-d", "-q", "-f", w("out.zst"), "-o", w("zst.ppm")],
                                   w("out.zst"), w("zst.ppm"))
    if shutil.which("cwebp") and shutil.which("dwebp"):
        tools["cwebp -z 1"] = program(lambda p: ["cwebp", "-quiet", "-lossless", "-z", "1", p, "-o", w("out.webp")],
                                      lambda: ["dwebp", "-quiet", w("out.webp"), "-ppm", "-o", w("webp.ppm")],
                                      w("out.webp"), w("webp.ppm"))

    print(f"{'image':<30} {'tool':<11} {'PPM bytes':>10} {'packed':>9} {'ratio':>6} "
          f"{'comp MB/s':>10} {'dec MB/s':>9} {'comp cpu':>9} {'dec cpu':>8}")
    for ppm in images:
        size = os.path.getsize(ppm)
        rounds = measure.interleave({name: (lambda t=t: t(ppm)) for name, t in tools.items()}, args.runs)
        for name, results in rounds.items():
            packed, restored = results[-1][2], results[-1][3]
            if name in ("fsecodec", "module"):
                with open(ppm, "rb") as a, open(restored, "rb") as b:
                    if a.read() != b.read():
                        sys.exit(f"{name}: round trip differs for {ppm}")
            mb = size / 1e6
            speed = [mb / measure.spread(getattr(r[d], k) for r in results).median
                     for k in ("wall", "cpu") for d in (0, 1)]
            print(f"{os.path.basename(ppm)[:30]:<30} {name:<11} {size:>10} {os.path.getsize(packed):>9} "
                  f"{size / os.path.getsize(packed):>6.2f} {speed[0]:>10.1f} {speed[1]:>9.1f} {speed[2]:>9.1f} "
                  f"{speed[3]:>8.1f}", flush=True)


if __name__ == "__main__":
    main()
