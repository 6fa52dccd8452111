#!/usr/bin/env python3
"""Processor time of the Windows programs under Wine against the Linux ones,
on the big photograph that bench/fsecodec/bench.py makes (2223 x 1500 x 3
tiled to about 10 MB by fsecodec_bench_image): cmenc, and fsecodec c.

Each round runs every variant once, interleaved (bench/measure.py); a figure
is the median processor time (user + system of the process and the children
it waited for: the Wine loader and the program, not the Wine server, which
a persistent one started here keeps out of every run) and the ratio is the
median of the per-round ratios, Windows over Linux. Wine's own start (its
loader and system DLLs, some 30 ms of processor time) weighs on a run of a
few tens of milliseconds, so the start of each program alone (no arguments:
it prints its usage or nothing and ends) is measured in the same rounds, and
a second ratio compares the runs less their starts.
Usage: wine_cpu.py --linux build/bin --windows build-windows/bin
       --image-tool build/bin/fsecodec_bench_image --corpus ../shared/corpus
       --workdir /tmp/wine-bench [--runs 5]"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import measure  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--linux", required=True)
    ap.add_argument("--windows", required=True)
    ap.add_argument("--image-tool", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()

    # The work folder's path must not contain "astro".
    os.makedirs(args.workdir, exist_ok=True)
    big = measure.big_photograph(args.image_tool, args.corpus, args.workdir)
    env = dict(os.environ, WINEDEBUG="-all")
    env.setdefault("WINEPREFIX", os.path.join(os.path.dirname(os.path.abspath(args.windows)), "wine-prefix"))
    subprocess.run(["wineserver", "--persistent"], env=env)  # 2: one runs already
    w = lambda name: os.path.join(args.workdir, name)  # noqa: E731

    def fresh(path):
        if os.path.exists(path):
            os.remove(path)
        return path

    def linux(name, *argv):
        return lambda: measure.run([os.path.join(args.linux, name), *argv[:-1], fresh(argv[-1])])

    def started(argv):
        # A program without arguments ends at once with status 1, which
        # measure.run would take for a failure.
        def once():
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, env=env)
            _, _, usage = os.wait4(proc.pid, 0)
            return measure.Sample(0.0, usage.ru_utime + usage.ru_stime, None)
        return once

    def windows(name, *argv):
        exe = os.path.join(args.windows, name + ".exe")
        return lambda: measure.run(["wine", exe, *argv[:-1], fresh(argv[-1])], env=env)

    try:
        print(f"input {big}, {os.path.getsize(big)} bytes, {args.runs} rounds")
        print(f"{'program':<12} {'Linux cpu s':>12} {'Wine cpu s':>11} {'start L':>8} {'start W':>8} "
              f"{'ratio W/L':>22} {'ratio W/L less starts':>24}")
        for name, argv in (("fsecodec c", ("c", big, w("out.fsc"))), ("cmenc", (big, w("out.cm")))):
            program = name.split()[0]
            rounds = measure.interleave({
                "linux": linux(program, *argv),
                "windows": windows(program, *argv),
                "linux start": started([os.path.join(args.linux, program)]),
                "windows start": started(["wine", os.path.join(args.windows, program + ".exe")]),
            }, args.runs)
            cpu = {k: [s.cpu for s in v] for k, v in rounds.items()}
            whole = measure.ratio(cpu["windows"], cpu["linux"])  # Wine's time in Linux times
            net = measure.ratio([w_ - s for w_, s in zip(cpu["windows"], cpu["windows start"])],
                                [l_ - s for l_, s in zip(cpu["linux"], cpu["linux start"])])
            m = {k: measure.spread(v).median for k, v in cpu.items()}
            print(f"{name:<12} {m['linux']:>12.3f} {m['windows']:>11.3f} {m['linux start']:>8.3f} "
                  f"{m['windows start']:>8.3f} {whole.median:>8.3f} ({whole.lo:.3f}..{whole.hi:.3f}) "
                  f"{net.median:>10.3f} ({net.lo:.3f}..{net.hi:.3f})")
    finally:
        subprocess.run(["wineserver", "--kill"], env=env)


if __name__ == "__main__":
    main()
