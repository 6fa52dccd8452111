"""The markdown report and its plots, from the JSON files report.py writes.

OUTDIR/benchmark.json holds the corpus's results, benchmark-NAME.json those
of a further image set; benchmark.md is the corpus's report followed by a
section per further set, and each set has its plot, benchmark[-NAME].png.
OUTDIR/benchmark-browser.json, when present, adds a table of figures
measured in a web browser (written by another tool): {"about": markdown,
"rows": [{"setting", "browser", "bpp", "compression_mb_s",
"decompression_mb_s"}]}.
"""
import glob
import json
import os
import sys

from settings import BY_ID, SETTINGS

BROWSER = "benchmark-browser"


def base_name(name):
    return f"benchmark-{name}" if name else "benchmark"


def anchor(title):
    return "".join(c for c in title.lower().replace(" ", "-") if c.isalnum() or c in "-_")


def totals(doc):
    """Per setting in report order: (setting, totals dict or None if an image failed)."""
    px = {i["name"]: i["width"] * i["height"] for i in doc["images"]}
    ppm = {i["name"]: i["ppm_bytes"] for i in doc["images"]}
    out = []
    for s in SETTINGS:
        rows = [r for r in doc["rows"] if r["setting"] == s.id]
        if not rows:
            continue
        bad = sum(r["check"] != "ok" for r in rows)
        if bad:
            out.append((s, {"bad": bad}))
            continue
        mb = sum(ppm[r["image"]] for r in rows) / 1e6
        out.append((s, {
            "bad": 0,
            "bpp": sum(r["bytes"] * 8 for r in rows) / sum(px[r["image"]] for r in rows),
            "enc": mb / sum(r["compress_s"][0] for r in rows),
            "dec": mb / sum(r["decompress_s"][0] for r in rows),
            "enc_peak": max(r["compress_peak_kib"] for r in rows) / 1024,
            "dec_peak": max(r["decompress_peak_kib"] for r in rows) / 1024,
        }))
    return out


def run_paragraph(doc):
    """Which run measured what: one line per run."""
    lines = []
    for n, run in enumerate(doc["runs"]):
        ids = [s.label for s in SETTINGS if any(r["setting"] == s.id and r["run"] == n for r in doc["rows"])]
        what = "" if len(doc["runs"]) == 1 else f"{', '.join(ids)}: "
        load = run.get("load")
        load_text = f"; load average {load[0]:g} at the start, {load[1]:g} at the end" if load else ""
        lines.append(f"{what}measured {run['date']} from revision `{run['revision']}` by "
                     f"`{run['invocation']}` (measuring took {run['elapsed_s']} s{load_text}).")
    if len(lines) == 1:
        return lines[0][0].upper() + lines[0][1:]
    return "Measured in several runs (option -k keeps a setting's rows from an earlier run):\n\n" + "\n".join(
        f"- {line}" for line in lines)


def timing_text(doc, name):
    rounds = {}
    for r in doc["rows"]:
        if r["check"] == "ok":
            rounds.setdefault(r["setting"], set()).add(r["runs"])
    parts = []
    for s in SETTINGS:
        if s.id in rounds:
            counts = sorted(rounds[s.id])
            text = " or ".join("1 (the checking run)" if c == 0 else str(c) for c in counts)
            parts.append(f"{s.label} {text}")
    return (f"Timed rounds per image: {'; '.join(parts)}. {base_name(name)}.json gives each row's count, "
            f"the smallest and largest time beside the median, and the processor time.")


METHOD = """\
- **bpp**: compressed file size in bits divided by the number of pixels (the raw PPM is 24 bpp).
- **Throughput**: MB (10^6 bytes) of PPM per second of wall time, for compression and for decompression of the whole file by the command-line program (process start included). Every setting first compresses and decompresses each image once to check the round trip (which also warms the file cache); then the settings are timed in interleaved rounds, one compression and one decompression of each setting per round, the order reversed every other round (`bench/measure.py`), so that other load on the machine falls on all settings alike. Per image the median of the rounds is used. Totals divide the set's size by the sum of the per-image medians, so large images dominate. Wall time depends on the load of the machine: compare settings within one report.
- **Peak memory**: the largest resident set (ru_maxrss from wait4) over the runs of an image, in MiB; the total is the largest over the set. Zero-filled tables count only with the pages a run touches.
- **Lossless check**: every image is decoded and compared: width, height and every pixel of the decoded PPM (or PGM, as pngtopnm writes a grey PNG) must equal the input's, whatever header whitespace a decoder writes. zstd and xz output must equal the input file byte for byte.
- **Single thread**: cjxl and djxl with `--num_threads=0`, opj_compress/opj_decompress with `-threads 1`, zstd and xz with `-T1`; the others are single-threaded by default. fsecodec runs as it comes: on images of 1024 x 1024 pixels and more it codes on every core it may use (here {cores}), below that on one.
- fsecodec selects astro mode when the input path contains "astro": normal mode reads copies of the images named `imgNN.ppm` in a directory `plain/`, astro mode the same copies in a directory `astro/`; the mode bit of each container is checked.
- JPEG-LS is `jls_codec` (bench/report/jls_codec.cpp) over Debian's libcharls: NEAR 0, line interleave, no colour transform (so a grey image stored as RGB costs it three times a grey plane). JPEG 2000 writes a raw codestream (.j2k) with opj_compress's default lossless 5/3 wavelet. PNG decoding uses netpbm's pngtopnm."""


def section(doc, further):
    """The markdown of one set; further sets sit a heading level lower."""
    h2, h3 = ("###", "####") if further else ("##", "###")
    name = doc.get("name")
    base = base_name(name)
    total_bytes = sum(i["ppm_bytes"] for i in doc["images"])
    total_px = sum(i["width"] * i["height"] for i in doc["images"])
    kind = "Set" if further else "Corpus"
    out = []
    if further:
        out += [f"## {doc['title']}", ""] + ([doc["about"], ""] if doc.get("about") else [])
    else:
        out += ["# Lossless compression benchmark", ""]
    out += [f"{kind} `{doc['set']}`: {len(doc['images'])} binary PPM images (8-bit RGB), {total_bytes} bytes, "
            f"{total_px} pixels.", "", run_paragraph(doc), ""]
    if further:
        # A set measured some other way says how in its "method".
        out += [doc.get("method") or f"Measured as described under Method above. {timing_text(doc, name)}", ""]
    else:
        m = doc["machine"]
        packages = ", ".join(f"{p} {v}" for p, v in m["packages"].items())
        out += ["{further_sets}", "## Machine", "",
                f"- CPU: {m['cpu']}, {m['cores']} cores (every codec runs single-threaded but fsecodec; see Method)",
                f"- Memory: {m['memory_gib']} GiB",
                f"- OS: {m['os']}, Linux {m['kernel']}",
                f"- Our programs: built with CMake, Release, {m['compiler']}",
                f"- Peers (Debian packages): {packages}", "",
                "## Method", "", METHOD.replace("{cores}", str(m["cores"])), f"- {timing_text(doc, name)}", "",
                "## Results over the corpus", ""]
    out += [f"![bits per pixel against throughput]({base}.png)", "",
            "| Setting | bpp | Compression MB/s | Decompression MB/s | Peak MiB (compression / decompression) "
            "| Lossless |", "|---|---:|---:|---:|---:|---|"]
    for s, t in totals(doc):
        if t["bad"]:
            out.append(f"| {s.label} | | | | | **NO: {t['bad']} image(s) failed** |")
        else:
            out.append(f"| {s.label} | {t['bpp']:.4f} | {t['enc']:.3f} | {t['dec']:.3f} | "
                       f"{t['enc_peak']:.1f} / {t['dec_peak']:.1f} | yes, all images |")
    if not further:
        out += ["", "## Commands", "", "IN.ppm is the image, OUT the compressed file, DEC.ppm the decoded image.", "",
                "| Setting | Compression | Decompression |", "|---|---|---|"]
        shown = {r["setting"] for r in doc["rows"]}
        out += [f"| {s.label} | `{s.shown('enc')}` | `{s.shown('dec')}` |" for s in SETTINGS if s.id in shown]
        out += ["", "fsecodec astro mode runs the same commands with IN.ppm in a directory named `astro`."]
    notes = list(doc.get("skipped", []))
    if doc.get("left_out"):
        notes.append(f"Not run here: {', '.join(doc['left_out'])}.")
    for run in doc["runs"]:
        notes += run.get("notes", [])
    if notes:
        out += ["", f"{h2} Notes", ""] + [f"- {n}" for n in notes]
    out += ["", f"{h2} Per image", "",
            "Compressed bytes, bpp, compression and decompression MB/s, and peak memory in MiB (compression / "
            f"decompression). The raw numbers are in [{base}.json]({base}.json)."]
    for image in doc["images"]:
        px = image["width"] * image["height"]
        mb = image["ppm_bytes"] / 1e6
        out += ["", f"{h3} {image['name']} ({image['width']} x {image['height']}, {image['ppm_bytes']} bytes)", "",
                "| Setting | Bytes | bpp | Compression MB/s | Decompression MB/s | Peak MiB | Lossless |",
                "|---|---:|---:|---:|---:|---:|---|"]
        for r in (r for r in doc["rows"] if r["image"] == image["name"]):
            label = BY_ID[r["setting"]].label
            if r["check"] != "ok":
                out.append(f"| {label} | {r['bytes'] or ''} | | | | | **{r['check']}** |")
                continue
            out.append(f"| {label} | {r['bytes']} | {r['bytes'] * 8 / px:.3f} | {mb / r['compress_s'][0]:.2f} | "
                       f"{mb / r['decompress_s'][0]:.2f} | {r['compress_peak_kib'] / 1024:.1f} / "
                       f"{r['decompress_peak_kib'] / 1024:.1f} | yes |")
    return "\n".join(out)


def browser_section(doc):
    out = ["## In a web browser", ""] + ([doc["about"], ""] if doc.get("about") else [])
    out += ["| Setting | Browser | bpp | Compression MB/s | Decompression MB/s |", "|---|---|---:|---:|---:|"]
    out += [f"| {r['setting']} | {r['browser']} | {r['bpp']:.4f} | {r['compression_mb_s']:.3f} | "
            f"{r['decompression_mb_s']:.3f} |" for r in doc["rows"]]
    return "\n".join(out)


def write_plot(doc, path):
    """The set's plot; False when matplotlib is missing or nothing passed."""
    try:
        import plot
    except ImportError:
        print("no plot: matplotlib is missing (Debian: python3-matplotlib)", file=sys.stderr)
        return False
    points = [dict(label=s.label, colour=s.colour, ours=s.ours, **t) for s, t in totals(doc) if not t["bad"]]
    if not points:
        return False
    mb = sum(i["ppm_bytes"] for i in doc["images"]) / 1e6
    title = "Lossless compression of the PPM corpus" if not doc.get("name") else f"Lossless compression: {doc['title']}"
    plot.plot(points, f"{title} — {doc['set']}, {len(doc['images'])} images, {mb:.1f} MB", path)
    return True


def write_all(out_dir):
    """Rewrites benchmark.md and the plots from the JSON files in out_dir;
    returns the paths written."""
    load = lambda p: json.load(open(p))  # noqa: E731
    main_path = os.path.join(out_dir, "benchmark.json")
    further = [load(p) for p in sorted(glob.glob(os.path.join(out_dir, "benchmark-*.json")))
               if os.path.basename(p) != BROWSER + ".json"]
    docs = ([load(main_path)] if os.path.exists(main_path) else []) + further
    written = []
    for doc in docs:
        png = os.path.join(out_dir, base_name(doc.get("name")) + ".png")
        if write_plot(doc, png):
            written.append(png)
    parts = []
    for doc in docs:
        text = section(doc, further=bool(doc.get("name")))
        links = ", ".join(f"[{d['title']}](#{anchor(d['title'])})" for d in further)
        pointer = f"Further image sets, after the corpus's per-image tables: {links}.\n\n" if links else ""
        parts.append(text.replace("{further_sets}\n", pointer))
    browser = os.path.join(out_dir, BROWSER + ".json")
    if os.path.exists(browser):
        parts.append(browser_section(load(browser)))
    md = os.path.join(out_dir, "benchmark.md")
    with open(md, "w") as f:
        f.write("\n\n".join(parts) + "\n")
    return [md] + written
