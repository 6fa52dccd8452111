#!/usr/bin/env python3
"""The browser module's cost per call: the wall time of an encode and a
decode of one 64 x 64 image (tests/data/cm-golden/w64_phu1or_alfann24_srgb8)
through the module's public calls in headless Chromium, the first call after
the page loads and the calls after it.

    bench/web/calls.py [--calls N] [--site DIR]

Each codec gets a freshly loaded page, so that its first call pays what a
page's first call pays (the worker's start, compiling the WebAssembly, the
model's memory). Beside the wall times, the processor time of all of
Chromium's processes per later round, which a busy machine inflates less. Needs the site (web/build.sh), Debian's chromium,
chromium-driver and python3-selenium.
"""

import argparse
import pathlib
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import browser, page_call, processor_seconds, serve  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
IMAGE = ROOT / "tests" / "data" / "cm-golden" / "w64_phu1or_alfann24_srgb8.ppm"

# Encodes and decodes the image N times in a row, each round timed whole
# from the page's side: what a user of the module waits for.
ROUNDS = """
const [codec, calls] = arguments;
const module = await import("./ppmcodecs/ppmcodecs.js");
const file = new Uint8Array(await (await fetch("image.ppm")).arrayBuffer());
const milliseconds = [];
for (let i = 0; i < calls; i++) {
    const started = performance.now();
    const container = await module[codec + "Encode"](file);
    const restored = await module[codec + "Decode"](container, { file: true });
    milliseconds.push(performance.now() - started);
    if (restored.length !== file.length) throw new Error("the round trip changed the size");
}
return milliseconds;
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--calls", type=int, default=11, help="rounds per codec, the first included (default 11)")
    parser.add_argument("--site", default=str(ROOT / "build-web" / "site"))
    args = parser.parse_args()

    work = pathlib.Path(tempfile.mkdtemp(prefix="ppmcodecs-web-calls-"))
    site = work / "site"
    shutil.copytree(pathlib.Path(args.site) / "ppmcodecs", site / "ppmcodecs")
    shutil.copy(IMAGE, site / "image.ppm")
    (site / "blank.html").write_text("<!doctype html><meta charset=utf-8><title>calls</title>\n")
    server = serve(site)
    driver = browser(work / "profile")
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/blank.html"
        print(f"{IMAGE.name}, encode + decode, ms (first call; later calls: median, min, max of wall time; "
              "processor time per call)")
        for codec in ["cm", "fse"]:
            driver.get(url)
            first = page_call(driver, f"(async () => {{ {ROUNDS} }})()", codec, 1)[0]
            before = processor_seconds(driver.service.process.pid)
            later = page_call(driver, f"(async () => {{ {ROUNDS} }})()", codec, args.calls - 1)
            cpu = (processor_seconds(driver.service.process.pid) - before) * 1000 / len(later)
            print(f"{codec:<4} first {first:7.1f}; later {statistics.median(later):7.1f} "
                  f"{min(later):7.1f} {max(later):7.1f}; processor {cpu:7.1f}", flush=True)
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
