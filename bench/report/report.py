#!/usr/bin/python3
# Debian's interpreter: the one python3-matplotlib is installed for.
"""report.py [options] DIR: the benchmark report over the *.ppm images in DIR.

Compresses every image with cmenc/cmdec, fsecodec (normal and astro mode) and
every installed peer codec, checks each round trip pixel for pixel, and
writes the raw results as JSON, a markdown report and a plot of bits per pixel
against throughput. The settings of one image are timed in interleaved rounds
(bench/measure.py), so that other load on the machine touches them alike.

Options:
  -o OUTDIR  where benchmark.json, benchmark.md and benchmark.png go (default: docs/)
  -n NAME    measure DIR as the further image set NAME: its results go to
             OUTDIR/benchmark-NAME.json and benchmark-NAME.png, and its
             section follows the corpus's in benchmark.md; the section's
             heading and text come from DIR/README.md (first line "# Heading")
  -b BUILD   build directory whose bin/ holds cmenc, cmdec, fsecodec and
             jls_codec (default: build-report)
  -r N       timed rounds per image for ordinary settings (default 5)
  -s N       timed rounds per image for slow settings (default 3)
  -m         slow settings are timed once, by the run that checks their
             round trip (the JSON's runs field says 0)
  -q         quick: one timed round everywhere (-r 1 -s 1)
  -k         keep: settings not run this time (see -i, -x) keep their rows
             from the earlier JSON, so "-k -i '^(cm|fse|fse-astro)$'"
             re-measures only our codecs and "-k -i '^$'" only rewrites the
             report and the plots
  -i REGEX   only settings whose id matches REGEX (ids: see -l)
  -x REGEX   skip settings whose id matches REGEX
  -N NOTE    a note for the report's notes (repeatable): what the machine was
             doing, say
  -l         list the settings and exit
  --render   only rewrite benchmark.md and the plots from the JSON files in
             OUTDIR (no DIR needed)

Peer codecs, netpbm and matplotlib come from Debian's packages:
bench/report/install_peers.sh installs them. The JPEG-LS driver is the CMake
target jls_codec (built when libcharls-dev is installed).
"""
import argparse
import datetime
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
import measure  # noqa: E402
import render  # noqa: E402
from settings import BY_ID, SETTINGS  # noqa: E402

PEER_PACKAGES = ["optipng", "webp", "libjxl-tools", "libcharls2", "libopenjp2-tools", "zstd", "xz-utils", "netpbm"]


def parse_args(argv):
    ap = argparse.ArgumentParser(usage=__doc__.split("\n")[0], add_help=False)
    ap.add_argument("-o", dest="out_dir", default=os.path.join(REPO, "docs"))
    ap.add_argument("-n", dest="name")
    ap.add_argument("-b", dest="build", default=os.path.join(REPO, "build-report"))
    ap.add_argument("-r", dest="runs", type=int, default=5)
    ap.add_argument("-s", dest="slow_runs", type=int, default=3)
    ap.add_argument("-m", dest="merge_slow", action="store_true")
    ap.add_argument("-q", dest="quick", action="store_true")
    ap.add_argument("-k", dest="keep", action="store_true")
    ap.add_argument("-i", dest="include")
    ap.add_argument("-x", dest="exclude")
    ap.add_argument("-N", dest="notes", action="append", default=[])
    ap.add_argument("-l", dest="list", action="store_true")
    ap.add_argument("--render", action="store_true")
    ap.add_argument("-h", dest="help", action="store_true")
    ap.add_argument("dir", nargs="?")
    args = ap.parse_args(argv)
    if args.help:
        print(__doc__)
        sys.exit(0)
    if args.quick:
        args.runs = args.slow_runs = 1
    if args.name is not None and (not re.fullmatch(r"[a-z0-9][a-z0-9_-]*", args.name) or args.name == "browser"):
        ap.error("-n: a set name is lower-case letters, digits, - and _ (and not browser)")
    if not (args.list or args.render) and not (args.dir and os.path.isdir(args.dir)):
        ap.error("DIR: a directory of *.ppm images")
    return args


def read_pnm(path):
    """(width, height, pixels as RGB bytes) of a binary PPM or PGM with maxval
    255, whatever whitespace and comments its header holds."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        m = re.compile(rb"(?:\s|#[^\n]*\n)*([^\s#]+)").match(data, pos)
        if not m:
            raise ValueError(f"{path}: not a PNM image")
        fields.append(m.group(1))
        pos = m.end()
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic not in (b"P5", b"P6") or maxval != 255:
        raise ValueError(f"{path}: not an 8-bit binary PPM or PGM image")
    channels = 3 if magic == b"P6" else 1
    pixels = data[pos + 1 : pos + 1 + width * height * channels]
    if len(pixels) != width * height * channels:
        raise ValueError(f"{path}: truncated")
    if channels == 1:
        pixels = bytes(b for v in pixels for b in (v, v, v))
    return width, height, pixels


def machine():
    """The machine and the versions the figures depend on."""

    def out(*cmd):
        try:
            return subprocess.run(cmd, capture_output=True, text=True).stdout
        except OSError:
            return ""

    cpu = re.search(r"^Model name:\s*(.*)$", out("lscpu"), re.M)
    os_name = re.search(r'^PRETTY_NAME="?([^"\n]*)', open("/etc/os-release").read(), re.M)
    mem = re.search(r"^Mem:\s+(\d+)", out("free", "-g"), re.M)
    versions = {p: out("dpkg-query", "-W", "-f", "${Version}", p) or "?" for p in PEER_PACKAGES}
    return {
        "cpu": cpu.group(1) if cpu else "unknown",
        "cores": os.cpu_count(),
        "memory_gib": int(mem.group(1)) if mem else None,
        "os": os_name.group(1) if os_name else "unknown",
        "kernel": os.uname().release,
        "compiler": out("c++", "--version").split("\n")[0],
        "packages": versions,
    }


def spread_list(values):
    s = measure.spread(values)
    return [s.median, s.lo, s.hi]


def fse_mode(path):
    """The mode bit of an fsecodec container (bit 0 of the flag byte at offset 4)."""
    with open(path, "rb") as f:
        return f.read(5)[4] & 1


def measure_image(key, image, chosen, work, args):
    """Rows of one image: a checking run per setting, then the timed rounds."""
    paths = {}
    for s in chosen:
        folder = "astro" if s.id == "fse-astro" else "plain"
        out = os.path.join(work, "o", f"{key}.{s.id}")
        paths[s.id] = {"in": os.path.join(work, folder, f"{key}.ppm"), "out": f"{out}.{s.ext}", "dec": f"{out}.ppm"}

    def run(s, which):
        argv, stdout = s.argv(which, paths[s.id])
        target = paths[s.id]["out" if which == "enc" else "dec"]
        if os.path.exists(target):
            os.remove(target)
        return measure.run(argv, stdout=stdout)

    rows, checked = {}, {}
    for s in chosen:
        row = {"image": image["name"], "setting": s.id, "bytes": None, "check": "ok", "run": 0}
        rows[s.id] = row
        try:
            enc = run(s, "enc")
            row["bytes"] = os.path.getsize(paths[s.id]["out"])
            dec = run(s, "dec")
        except measure.RunError as e:
            row["check"] = f"FAIL: {'compression' if row['bytes'] is None else 'decompression'} exited with an error"
            print(f"   {image['name']} {s.label}: {e}", file=sys.stderr)
            continue
        if s.check == "bytes":
            with open(paths[s.id]["in"], "rb") as a, open(paths[s.id]["dec"], "rb") as b:
                if a.read() != b.read():
                    row["check"] = "FAIL: decoded file differs"
        else:
            try:
                if read_pnm(paths[s.id]["dec"]) != image["pnm"]:
                    row["check"] = "FAIL: pixels differ"
            except ValueError as e:
                row["check"] = f"FAIL: {e}"
        if row["check"] == "ok" and s.id.startswith("fse") and fse_mode(paths[s.id]["out"]) != (s.id == "fse-astro"):
            row["check"] = "FAIL: wrong mode flag"
        if row["check"] == "ok":
            checked[s.id] = (enc, dec)
        else:
            print(f"   {image['name']} {s.label}: {row['check']}", file=sys.stderr)

    def timed_runs(s):
        if s.slow:
            return 0 if args.merge_slow else args.slow_runs
        return args.runs

    runs = {sid: timed_runs(BY_ID[sid]) for sid in checked}
    variants = {sid: (lambda s=BY_ID[sid]: (run(s, "enc"), run(s, "dec"))) for sid in checked}
    timed = measure.interleave(variants, max(runs.values(), default=0), runs)
    for sid, (enc, dec) in checked.items():
        samples = timed[sid] or [(enc, dec)]
        encs, decs = [e for e, _ in samples], [d for _, d in samples]
        rows[sid].update(
            compress_s=spread_list(s.wall for s in encs),
            decompress_s=spread_list(s.wall for s in decs),
            compress_cpu_s=spread_list(s.cpu for s in encs),
            decompress_cpu_s=spread_list(s.cpu for s in decs),
            compress_peak_kib=measure.peak(encs + [enc]),
            decompress_peak_kib=measure.peak(decs + [dec]),
            runs=runs[sid],
        )
    for p in paths.values():
        for f in (p["out"], p["dec"]):
            if os.path.exists(f):
                os.remove(f)
    return [rows[s.id] for s in chosen]


def add_rows(doc, rows, run):
    """Adds rows measured by run (a description of it) to doc, in report order."""
    if run not in doc["runs"]:
        doc["runs"].append(run)
    index = doc["runs"].index(run)
    doc["rows"] += [dict(row, run=index) for row in rows]
    order = {s.id: i for i, s in enumerate(SETTINGS)}
    doc["rows"].sort(key=lambda r: (r["image"], order[r["setting"]]))


def keep_rows(doc, earlier, measured):
    """Adds to doc the rows of the earlier document for its images whose
    setting is not in measured, each with the run that measured it (-k)."""
    names = {i["name"] for i in doc["images"]}
    for run_index, run in enumerate(earlier["runs"]):
        kept = [r for r in earlier["rows"]
                if r["run"] == run_index and r["image"] in names and r["setting"] not in measured]
        if kept:
            add_rows(doc, kept, run)


def set_text(corpus, name):
    """The heading and the text of a further set's section, from its README.md."""
    title, about = name, ""
    readme = os.path.join(corpus, "README.md")
    if os.path.exists(readme):
        lines = open(readme).read().split("\n")
        if lines[0].startswith("# "):
            title, about = lines[0][2:], "\n".join(lines[1:]).strip()
        else:
            about = "\n".join(lines).strip()
    return title, about


def main(argv):
    args = parse_args(argv)
    if args.list:
        for s in SETTINGS:
            print(f"{s.id:<10} {s.label:<16} {s.shown('enc')} | {s.shown('dec')}")
        return 0
    if args.render:
        print(f"wrote {', '.join(render.write_all(args.out_dir))}", file=sys.stderr)
        return 0
    os.environ["PATH"] = os.path.join(os.path.abspath(args.build), "bin") + os.pathsep + os.environ["PATH"]
    corpus = os.path.abspath(args.dir)
    files = sorted(f for f in os.listdir(corpus) if f.endswith(".ppm"))
    if not files:
        sys.exit(f"no *.ppm in {corpus}")
    os.makedirs(args.out_dir, exist_ok=True)
    json_path = os.path.join(args.out_dir, render.base_name(args.name) + ".json")
    earlier = json.load(open(json_path)) if args.keep and os.path.exists(json_path) else None

    notes, chosen, left_out = [], [], []
    for s in SETTINGS:
        if (args.include is not None and not re.search(args.include, s.id)) or (
            args.exclude and re.search(args.exclude, s.id)
        ):
            left_out.append(s.id)
            continue
        missing = [t for t in s.tools if not shutil.which(t)]
        if missing:
            notes.append(f"{s.label}: skipped, not found: {' '.join(missing)}.")
            print(f"skip {s.label}: not found: {' '.join(missing)}", file=sys.stderr)
            continue
        chosen.append(s)
    if not chosen and earlier is None:
        sys.exit("no codec to run")

    # fsecodec selects astro mode when the input path contains "astro":
    # normal mode reads numbered copies in plain/, astro mode the same in astro/.
    work = tempfile.mkdtemp(prefix="ppmbench.")
    while "astro" in work:
        shutil.rmtree(work)
        work = tempfile.mkdtemp(prefix="ppmbench.")
    try:
        for sub in ("plain", "astro", "o"):
            os.mkdir(os.path.join(work, sub))
        images = []
        for n, f in enumerate(files, 1):
            key = f"img{n:02d}"
            for sub in ("plain", "astro"):
                shutil.copyfile(os.path.join(corpus, f), os.path.join(work, sub, f"{key}.ppm"))
            pnm = read_pnm(os.path.join(corpus, f))
            images.append({"key": key, "name": f[:-4], "width": pnm[0], "height": pnm[1],
                           "ppm_bytes": os.path.getsize(os.path.join(corpus, f)), "pnm": pnm})

        revision = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"], capture_output=True,
                                  text=True).stdout.strip() or "?"
        load_start = os.getloadavg()[0]
        start = time.monotonic()
        rows = []
        if chosen:
            for image in images:
                print(f"== {image['name']} ({len(chosen)} settings)", file=sys.stderr)
                rows += measure_image(image["key"], image, chosen, work, args)
        elapsed = round(time.monotonic() - start)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    this_run = {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "revision": revision,
        "invocation": "bench/report/report.py " + shlex.join(argv),
        "elapsed_s": elapsed,
        "load": [round(load_start, 2), round(os.getloadavg()[0], 2)],
        "rounds": [args.runs, 0 if args.merge_slow else args.slow_runs],
        "notes": args.notes,
    }
    doc = {"set": os.path.basename(corpus), "name": args.name, "machine": machine(), "runs": [],
           "images": [{k: v for k, v in i.items() if k not in ("key", "pnm")} for i in images], "rows": [],
           "skipped": notes, "left_out": [BY_ID[i].label for i in left_out]}
    if args.name:
        doc["title"], doc["about"] = set_text(corpus, args.name)
    if earlier is not None:
        keep_rows(doc, earlier, {s.id for s in chosen})
        doc["left_out"] = [BY_ID[i].label for i in left_out if not any(r["setting"] == i for r in doc["rows"])]
        if not chosen:
            doc["machine"] = earlier["machine"]
            doc["skipped"] = earlier.get("skipped", [])
    if chosen:
        add_rows(doc, rows, this_run)
    with open(json_path + ".new", "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    os.replace(json_path + ".new", json_path)
    written = render.write_all(args.out_dir)
    print(f"wrote {json_path} and {', '.join(written)} (measuring took {elapsed} s)", file=sys.stderr)
    return 1 if any(r["check"] != "ok" for r in doc["rows"]) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
