#!/usr/bin/env python3
"""Both codecs as WebAssembly in headless Chromium against the native
programs on one core, both ways, on chelsea and a generated 2223 x 1500
photograph (10 MB, as bench/fsecodec/bench.py makes it).

    bench/web/run.py [--runs N] [--corpus DIR] [--out FILE]

Needs the site (web/build.sh) and a native release build in build/ with the
benchmarks (cmenc, cmdec, fsecodec, fsecodec_bench_image); Debian's chromium,
chromium-driver and python3-selenium. The native programs run under
`taskset -c 0` (fsecodec then uses one thread); the browser runs the
single-threaded WebAssembly build. Native and browser rounds alternate, so
that both meet the same load. Wall time is the fastest call's; processor
time the fastest round's (processor clocks tick in 10 ms, so a round of
short calls is measured whole and divided).

Two clocks: wall time and processor time. For the browser, wall time is the
library calls' own time in one worker with the module compiled (for
fsecodec after an untimed call, so that the engine has optimised the hot
code), processor time that of all Chromium's
processes during the timed calls. For the programs both are whole runs,
reading and writing files included. On a busy machine the processor times
are the figures to compare.
"""

import argparse
import datetime
import http.server
import json
import os
import pathlib
import platform
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import measure  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
FLAGS = (
    "--headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
    "--disable-background-networking --disable-component-update --disable-sync"
).split()


TICKS = os.sysconf("SC_CLK_TCK")


def processor_seconds(root):
    """Processor time used so far by process root and all its descendants."""
    children = {}
    times = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
        times[int(entry)] = (int(fields[11]) + int(fields[12])) / TICKS
    total, stack = 0.0, [root]
    while stack:
        pid = stack.pop()
        total += times.get(pid, 0.0)
        stack.extend(children.get(pid, []))
    return total


def native_run(command):
    """Wall and processor seconds of one run on core 0."""
    started = time.perf_counter()
    process = subprocess.Popen(["taskset", "-c", "0", *map(str, command)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - started
    if status != 0:
        sys.exit(f"failed: {' '.join(map(str, command))}")
    return wall, usage.ru_utime + usage.ru_stime


def serve(directory):
    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                          ".js": "text/javascript", ".wasm": "application/wasm"}

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=str(directory), **kwargs)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in FLAGS:
        options.add_argument(flag)
    options.add_argument(f"--user-data-dir={profile}")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    driver.set_script_timeout(3600)
    return driver


def page_call(driver, script, *args):
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        f"{script}.then(done, e => done({{error: String(e)}}));", *args)
    if isinstance(result, dict) and "error" in result:
        sys.exit(f"browser: {result['error']}")
    return result


def wasm_runs(driver, codec, direction, name, calls):
    """The fastest call's wall seconds in the worker, and Chromium's processor
    seconds per call."""
    page_call(driver, "window.prepare(arguments[0], arguments[1], arguments[2], arguments[3])",
              codec, direction, name, codec == "fse")
    before = processor_seconds(driver.service.process.pid)
    result = page_call(driver, "window.bench(arguments[0])", calls)
    cpu = processor_seconds(driver.service.process.pid) - before
    return min(result["milliseconds"]) / 1000, cpu / calls, result["size"]


CODEC_NAMES = {"fse": "fsecodec", "cm": "cmenc/cmdec"}


def report_table(results):
    """The figures as the benchmark report's browser table
    (docs/benchmark-browser.json, read by bench/report/render.py): MB/s by
    processor time, with the native programs' figures and the ratio in the
    text above the table."""
    setup = results["setup"]
    about = [f"Both codecs as WebAssembly (`-O3 -msimd128`, one thread, CM mixer path "
             f"\"{setup['wasm_cm_kernel_path']}\") in headless Chromium {setup['browser']}, measured by "
             f"`bench/web/run.py` on {setup['date']} against the native programs on one core "
             f"({setup['native']}), rounds interleaved; load average {setup['load_average_at_start']:.1f} at the "
             "start, so the figures are MB/s of PPM by processor time. Native / WebAssembly (ratio):", "",
             "| image | codec | compression | decompression |", "|---|---|---:|---:|"]
    rows = []
    for entry in results["images"]:
        pixels = (entry["ppm_bytes"] - 15) / 3  # the PPM header is about 15 bytes
        for codec, figures in entry["codecs"].items():
            m, r = figures["mb_per_s"], figures["wasm_to_native"]
            about.append(f"| {entry['image']} | {CODEC_NAMES[codec]} | "
                         + " | ".join(f"{m[f'native_{d}_cpu']} / {m[f'wasm_{d}_cpu']} ({r[f'{d}_cpu']}x)"
                                      for d in ["encode", "decode"]) + " |")
            rows.append({"setting": f"{CODEC_NAMES[codec]}, {entry['image']}",
                         "browser": f"Chromium {setup['browser'].split('.')[0]}",
                         "bpp": figures["container_bytes"] * 8 / pixels,
                         "compression_mb_s": m["wasm_encode_cpu"], "decompression_mb_s": m["wasm_decode_cpu"]})
    return {"about": "\n".join(about), "rows": rows}


def write_report(args):
    table = report_table(json.loads(pathlib.Path(args.out).read_text()))
    pathlib.Path(args.report).write_text(json.dumps(table, indent=2) + "\n")
    print(f"wrote {args.report}; bench/report/report.py --render puts it into docs/benchmark.md")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3, help="runs of fsecodec on each image (default 3)")
    parser.add_argument("--cm-runs", type=int, default=1,
                        help="runs of CM on chelsea, which take seconds to a minute in the browser (default 1)")
    parser.add_argument("--cm-photo-runs", type=int, default=1,
                        help="runs of CM on the photograph, which take minutes in the browser; 0 skips it (default 1)")
    parser.add_argument("--fse-calls", type=int, default=3,
                        help="fsecodec calls per round at least (default 3); wall times are the fastest call's")
    parser.add_argument("--only", help="measure only these codecs (fse, cm), keeping the others' figures in --out")
    parser.add_argument("--corpus", default=str(ROOT.parent / "shared" / "corpus"))
    parser.add_argument("--bin", default=str(ROOT / "build" / "bin"))
    parser.add_argument("--site", default=str(ROOT / "build-web" / "site"))
    parser.add_argument("--out", default=str(ROOT / "bench" / "web" / "results.json"))
    parser.add_argument("--report", default=str(ROOT / "docs" / "benchmark-browser.json"),
                        help="the benchmark report's browser table, written from --out at the end")
    parser.add_argument("--report-only", action="store_true",
                        help="measure nothing: only write --report from --out")
    args = parser.parse_args()
    if args.report_only:
        write_report(args)
        return
    bin_dir = pathlib.Path(args.bin)
    corpus = pathlib.Path(args.corpus)

    # The work folder's path must not contain "astro", which would switch
    # fsecodec to astro mode.
    work = pathlib.Path(tempfile.mkdtemp(prefix="ppmcodecs-web-bench-"))
    site = work / "site"
    shutil.copytree(pathlib.Path(args.site) / "ppmcodecs", site / "ppmcodecs")
    shutil.copy(pathlib.Path(__file__).with_name("bench.html"), site / "bench.html")
    photo = pathlib.Path(measure.big_photograph(bin_dir / "fsecodec_bench_image", corpus, site))
    shutil.copy(corpus / "chelsea.ppm", site / "chelsea.ppm")

    server = serve(site)
    driver = browser(work / "profile")
    results = {"images": []}
    only = set(args.only.split(",")) if args.only else None
    if only and pathlib.Path(args.out).exists():
        results = json.loads(pathlib.Path(args.out).read_text())
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/bench.html")
        while not driver.execute_script("return window.benchReady === true"):
            time.sleep(0.1)
        about = page_call(driver, "window.about()")
        results["setup"] = results.get("setup", {}) | {
            "date": datetime.date.today().isoformat(),
            "processor": next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                               if line.startswith("model name")), platform.processor()),
            "load_average_at_start": os.getloadavg()[0],
            "browser": driver.capabilities.get("browserVersion"),
            "library": about["version"],
            "wasm_cm_kernel_path": about["kernelPath"],
            "native": "taskset -c 0; cmenc/cmdec on the best kernel path of the processor; fsecodec on one thread",
            "wasm": "one warm Web Worker, -O3 -msimd128; wall: the library call in the worker; "
                    "cpu: all of Chromium's processes during the calls",
        }
        entries = {}
        # The slow settings last; the results are written after each, so a
        # run stopped in the last still keeps the others.
        for codec, encoder, decoder, extension, image in [
            ("fse", ["fsecodec", "c"], ["fsecodec", "d"], ".fsc", site / "chelsea.ppm"),
            ("fse", ["fsecodec", "c"], ["fsecodec", "d"], ".fsc", photo),
            ("cm", ["cmenc"], ["cmdec"], ".cm", site / "chelsea.ppm"),
            ("cm", ["cmenc"], ["cmdec"], ".cm", photo),
        ]:
            if only and codec not in only:
                continue
            raw = image.stat().st_size
            if image.name not in entries:
                entries[image.name] = next((e for e in results["images"] if e["image"] == image.name), None)
                if entries[image.name] is None:
                    entries[image.name] = {"image": image.name, "ppm_bytes": raw, "codecs": {}}
                    results["images"].append(entries[image.name])
            entry = entries[image.name]
            container = site / (image.stem + extension)
            restored = work / (image.stem + extension + ".ppm")
            slow = codec == "cm" and image == photo
            rounds = args.cm_photo_runs if slow else args.cm_runs if codec == "cm" else args.runs
            if rounds == 0:
                continue
            # Calls per round: enough for the processor clock's 10 ms ticks.
            calls = 1 if codec == "cm" else max(args.fse_calls, round(10e6 / raw))
            times = {f"{side}_{direction}_{clock}": [] for side in ["native", "wasm"]
                     for direction in ["encode", "decode"] for clock in ["wall", "cpu"]}
            for _ in range(rounds):
                for direction, program, source, target in [("encode", encoder, image, container),
                                                           ("decode", decoder, container, restored)]:
                    wall, cpu = float("inf"), 0.0
                    for _ in range(calls):
                        target.unlink(missing_ok=True)
                        w, c = native_run([bin_dir / program[0], *program[1:], source, target])
                        wall, cpu = min(wall, w), cpu + c
                    times[f"native_{direction}_wall"].append(wall)
                    times[f"native_{direction}_cpu"].append(cpu / calls)
                    w, c, size = wasm_runs(driver, codec, direction, source.name, calls)
                    assert size == target.stat().st_size, (codec, direction)
                    times[f"wasm_{direction}_wall"].append(w)
                    times[f"wasm_{direction}_cpu"].append(c)
                print(f"{image.name} {codec}: " + ", ".join(f"{k} {v[-1]:.3f} s" for k, v in times.items()),
                      flush=True)
            best = {key: min(values) for key, values in times.items()}
            mbps = {key: round(raw / 1e6 / seconds, 3) for key, seconds in best.items()}
            entry["codecs"][codec] = {
                "container_bytes": container.stat().st_size,
                "measured": datetime.datetime.now().isoformat(timespec="minutes"),
                "load_average_after": round(os.getloadavg()[0], 2),
                "rounds": rounds,
                "calls_per_round": calls,
                "mb_per_s": mbps,
                "wasm_to_native": {
                    f"{direction}_{clock}": round(mbps[f"wasm_{direction}_{clock}"]
                                                  / mbps[f"native_{direction}_{clock}"], 3)
                    for direction in ["encode", "decode"] for clock in ["wall", "cpu"]
                },
                "seconds_per_call": {key: [round(v, 4) for v in values] for key, values in times.items()},
            }
            results["setup"]["load_average_at_end"] = os.getloadavg()[0]
            pathlib.Path(args.out).write_text(json.dumps(results, indent=2) + "\n")
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print("MB/s of PPM file by processor time (wall time in brackets); wasm/native by processor time")
    for entry in results["images"]:
        for codec, figures in entry["codecs"].items():
            m, r = figures["mb_per_s"], figures["wasm_to_native"]
            print(f"{entry['image']:<22} {codec:<4} "
                  + "  ".join(f"{d}: native {m[f'native_{d}_cpu']} ({m[f'native_{d}_wall']}) "
                              f"wasm {m[f'wasm_{d}_cpu']} ({m[f'wasm_{d}_wall']}) x{r[f'{d}_cpu']}"
                              for d in ["encode", "decode"]))
    write_report(args)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    main()

