#!/usr/bin/env python3
"""The browser module decoding a banded CM container in two workers against
one, in headless Chromium, on the benchmarks' 10 MB photograph (2223 x 1500,
bench/measure.py's big_photograph) coded with `cmenc --bands 2`; the plain
container of the same image, which one worker decodes, for reference.

    bench/web/banded.py [--rounds N] [--corpus DIR] [--bin DIR] [--site DIR]

Each round decodes the file three ways through the module's cmDecode, as a
page would call it (file: true): the banded file with workers: 2, the same
with workers: 1, the plain file; rounds alternate the order (bench/measure.py's
interleaving), so that the settings meet the same load. Wall time is measured
in the page around the call; the figures are medians over the rounds, with
the medians of the per-round ratios. Every result is checked against the
photograph. The workers are warmed first by an untimed banded call, so that no
timed call pays for starting one. Chromium's processor time per call is
printed beside the wall time: with two workers it is the sum of both cores'.

On a machine with other work, two workers gain only what a second core is free
to give: the load average is printed at the start and the end.

Needs the site (web/build.sh), a native release build in build/ with cmenc and
fsecodec_bench_image, Debian's chromium, chromium-driver and python3-selenium.
"""

import argparse
import hashlib
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import measure  # noqa: E402
from run import browser, page_call, processor_seconds, serve  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Loads the module and fetches a file into the page, once.
LOAD = """
(async () => {
    window.codec = await import("./ppmcodecs/ppmcodecs.js");
    window.files = {};
    for (const name of arguments[0])
        window.files[name] = new Uint8Array(await (await fetch(name)).arrayBuffer());
    return true;
})()
"""

# One decode as a page makes it, timed in the page; the SHA-256 of what it
# gives, to check it.
DECODE = """
(async () => {
    const [name, workers] = arguments;
    const started = performance.now();
    const restored = await window.codec.cmDecode(window.files[name], { file: true, workers });
    const milliseconds = performance.now() - started;
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", restored));
    return { milliseconds, sha256: [...digest].map((b) => b.toString(16).padStart(2, "0")).join("") };
})()
"""

SETTINGS = {
    "banded, 2 workers": ("banded.cm", 2),
    "banded, 1 worker": ("banded.cm", 1),
    "plain, 1 worker": ("plain.cm", 1),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3, help="rounds of the three decodes (default 3)")
    parser.add_argument("--corpus", default=str(ROOT.parent / "shared" / "corpus"))
    parser.add_argument("--bin", default=str(ROOT / "build" / "bin"))
    parser.add_argument("--site", default=str(ROOT / "build-web" / "site"))
    args = parser.parse_args()
    bin_dir = pathlib.Path(args.bin)
    source = pathlib.Path(args.corpus) / "motorcycle_right.ppm"
    if not source.exists():
        sys.exit(f"no corpus photograph: {source} (the corpus lives in ../shared)")

    work = pathlib.Path(tempfile.mkdtemp(prefix="ppmcodecs-web-banded-"))
    site = work / "site"
    shutil.copytree(pathlib.Path(args.site) / "ppmcodecs", site / "ppmcodecs")
    (site / "blank.html").write_text("<!doctype html><meta charset=utf-8><title>banded</title>\n")
    photo = pathlib.Path(measure.big_photograph(bin_dir / "fsecodec_bench_image", args.corpus, work))
    subprocess.run([bin_dir / "cmenc", "--bands", "2", photo, site / "banded.cm"], check=True)
    subprocess.run([bin_dir / "cmenc", photo, site / "plain.cm"], check=True)
    expected = hashlib.sha256(photo.read_bytes()).hexdigest()

    server = serve(site)
    driver = browser(work / "profile")
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/blank.html")
        page_call(driver, LOAD, ["banded.cm", "plain.cm"])
        cores = driver.execute_script("return navigator.hardwareConcurrency")
        load_start = os.getloadavg()
        # Two workers started, instantiated and their models' memory grown.
        page_call(driver, DECODE, "banded.cm", 2)

        def decode(name, workers):
            before = processor_seconds(driver.service.process.pid)
            result = page_call(driver, DECODE, name, workers)
            cpu = processor_seconds(driver.service.process.pid) - before
            if result["sha256"] != expected:
                sys.exit(f"{name} in {workers} workers: the restored file differs from the photograph")
            print(f"  {name}, workers {workers}: {result['milliseconds'] / 1000:.2f} s, processor {cpu:.2f} s",
                  flush=True)
            return result["milliseconds"] / 1000, cpu

        started = time.time()
        rounds = measure.interleave({label: (lambda s=s: decode(*s)) for label, s in SETTINGS.items()},
                                    args.rounds)
        load_end = os.getloadavg()
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print(f"\n{photo.name}: cmDecode(file: true) in Chromium {driver.capabilities.get('browserVersion')}, "
          f"hardwareConcurrency {cores}, {args.rounds} interleaved rounds in {time.time() - started:.0f} s; "
          f"load average {load_start[0]:.2f} at the start, {load_end[0]:.2f} at the end")
    for label, results in rounds.items():
        walls = [wall for wall, _ in results]
        cpus = [cpu for _, cpu in results]
        print(f"{label:<20} wall median {statistics.median(walls):7.2f} s (range {min(walls):.2f}-{max(walls):.2f}),"
              f" processor {statistics.median(cpus):7.2f} s")
    two, one, plain = (rounds[label] for label in SETTINGS)
    ratio = statistics.median(o[0] / t[0] for o, t in zip(one, two))
    against_plain = statistics.median(p[0] / t[0] for p, t in zip(plain, two))
    banded_cost = statistics.median(o[0] / p[0] for o, p in zip(one, plain))
    print(f"1 worker / 2 workers (banded): {ratio:.2f}x; plain 1 worker / banded 2 workers: {against_plain:.2f}x; "
          f"banded 1 worker / plain 1 worker: {banded_cost:.2f}x (wall time, medians of the per-round ratios)")


if __name__ == "__main__":
    main()
