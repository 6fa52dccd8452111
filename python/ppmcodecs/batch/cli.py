"""The command line: python3 -m ppmcodecs compress|decompress|verify."""

import argparse
import os
import sys
import time

from .cluster import SetupError, run_cluster, security_for
from .local import run_here, run_pool, sigterm_interrupts
from .manifest import MANIFEST_NAME, make_entry, read_manifest, relative, write_manifest
from .plan import EXTENSION, plan, plan_verify, show
from .report import NOT_DONE, Progress, Summary
from .task import CODED, FAILED, SKIPPED, check_writable, sweep_temps

# Exit statuses: 0 all done, 1 some file failed (or, for verify, is not
# intact), 2 the command line, the output directory or the cluster
# connection was unusable, 130 stopped by Ctrl-C (or SIGTERM).
EXIT_FAILED, EXIT_USAGE, EXIT_INTERRUPTED = 1, 2, 130

# Decoding limits of decompress and verify --decode: an image of more pixels
# (2^28, about 268 megapixels, 805 MB of RGB) or an output of more bytes
# (2^31, 2 GiB) is refused from the container's header before any memory is
# taken for it. A handful of bytes can announce a 65535 x 65535 image.
DEFAULT_MAX_PIXELS = 1 << 28
DEFAULT_MAX_BYTES = 1 << 31

_RULES = f"""\
Outputs:
  OUT mirrors each SRC as it was named when it is a relative path inside the
  working directory; an absolute SRC or one reaching up with '..' keeps only
  its last name (/data/photos -> OUT/photos). Directories are walked
  recursively (a link to a directory is followed, except one that would
  loop back into its own tree), and
  compress writes OUT/SRC-path/file.EXT with EXT .cm (cm) or .fsc (fse):
  'compress photos -o arc' writes arc/photos/a.ppm.cm; 'compress . -o ../arc'
  writes ../arc/a.ppm.cm. decompress strips .cm or .fsc (in any case: .CM
  and .Fsc too, as ppmcodecs.decompress_file reads them) and picks the codec
  from it; a file without one of them is reported as failed. A decompress
  SRC that is an archive (a directory holding {MANIFEST_NAME}) is mirrored
  from inside it: 'compress photos -o arc' then 'decompress arc -o back'
  restores back/photos/a.ppm. An OUT inside a SRC is not walked.

  Every file is coded: a PPM image the codec accepts as an image, anything
  else the way cmenc (LZW data) and fsecodec (stored as it is) store it, so
  each output equals what 'cmenc FILE OUT', 'fsecodec c FILE OUT', cmdec or
  'fsecodec d' write for that file. fse uses astro mode for a file whose
  path, as named on this command line (SRC joined with the path below it),
  contains "astro", as fsecodec does with its input path. A file the
  program refuses (with cm, a PPM whose pixels end early) fails here too.

Manifest:
  compress keeps OUT/{MANIFEST_NAME} (JSON lines): for every container,
  the original's path, size and SHA-256, the container's path, size and
  SHA-256, and the codec. It is replaced atomically at the end of each run;
  outputs skipped on a resumed run keep their entries (or are hashed again
  when they have none). 'verify ARCHIVE' checks every container against it
  and names every missing, extra, changed or (with --decode) undecodable
  file. decompress of an archive checks each restored file against it and
  fails a file that does not match, writing nothing for it.

Safety and resuming:
  Each output is written to a hidden temporary file beside it
  (.NAME.ppmctmp-...), flushed to disk, and renamed to its name only when
  complete, so an output under its final name is always whole. An existing
  output is skipped, with either codec: run the same command again after an
  interruption, a crash or a kill, and it goes on where it stopped. --force
  codes again and replaces existing outputs. Leftover temporaries of runs
  that are gone are removed from the directories written to and are never
  taken for inputs or outputs. Ctrl-C (or SIGTERM) stops the run, removes
  the temporaries of files in progress and prints the summary. An OUT that
  cannot be written is reported before any coding.

Progress and summary:
  A progress bar (files, bytes, rate, time left; a CM file moves it as its
  rows are coded) when standard error is a terminal, otherwise a line every
  10 s. At the end, on standard output: files coded, skipped and failed,
  bytes in and out, the ratio, bits per pixel over the images, the wall time
  and the rate of uncompressed data, then every failed file with its
  reason. --json prints instead one JSON document: "counts" by outcome,
  "bytes_in", "bytes_out", "images", "pixels", "wall_seconds", "notes" and
  "files", a list of {{"path", "outcome", "reason" (when there is one)}}.

Exit status:
  0 when no file failed, 1 when some did, 2 for a bad command line, an
  output directory that cannot be written or an unreachable scheduler,
  130 when interrupted.
"""


def _positive_int(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a positive whole number, got {text!r}")
    return value


def _bands(text):
    if text == "auto":
        return text
    try:
        value = int(text)
    except ValueError:
        value = 0
    if not 1 <= value <= 4096:
        raise argparse.ArgumentTypeError(f"expected auto or a band count from 1 to 4096, got {text!r}")
    return value


def _limit(text):
    try:
        value = int(text, 0)
    except ValueError:
        value = -1
    if value < 0:
        raise argparse.ArgumentTypeError(f"expected a whole number, 0 for no limit, got {text!r}")
    return value or None


def _default_jobs():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def _add_limits(sub):
    sub.add_argument(
        "--max-pixels",
        type=_limit,
        default=DEFAULT_MAX_PIXELS,
        metavar="N",
        help=f"refuse an image of more than N pixels from its header (default {DEFAULT_MAX_PIXELS}, "
        "2^28; 0: no limit)",
    )
    sub.add_argument(
        "--max-bytes",
        type=_limit,
        default=DEFAULT_MAX_BYTES,
        metavar="N",
        help=f"refuse to restore more than N bytes of data (default {DEFAULT_MAX_BYTES}, 2^31; 0: no limit)",
    )


def _add_jobs(where):
    where.add_argument(
        "--jobs",
        "-j",
        type=_positive_int,
        metavar="N",
        help="worker processes on this machine (default: every core this process may use, "
        f"now {_default_jobs()}); 1 codes in this process. Outputs do not depend on N",
    )


def _build_parser():
    formatter = argparse.RawDescriptionHelpFormatter
    parser = argparse.ArgumentParser(
        prog="python3 -m ppmcodecs",
        description="Compress or decompress many files with cm or fse, on this machine or on a Dask cluster, "
        "and verify an archive against its manifest.",
        epilog=_RULES,
        formatter_class=formatter,
    )
    commands = parser.add_subparsers(dest="mode", required=True, metavar="{compress,decompress,verify}")
    for mode, summary in (
        ("compress", "code files into OUT (PPM images as images, anything else as data)"),
        ("decompress", "restore .cm and .fsc files into OUT"),
    ):
        sub = commands.add_parser(mode, help=summary, description=summary, epilog=_RULES, formatter_class=formatter)
        sub.add_argument("src", nargs="+", metavar="SRC", help="files or directories")
        sub.add_argument(
            "-o", "--output", dest="out", required=True, metavar="OUT", help="output directory (created if needed)"
        )
        if mode == "compress":
            sub.add_argument(
                "--codec",
                choices=("cm", "fse"),
                default="cm",
                help="cm: context mixing, smallest, about 1 MB/s (.cm); fse: fast (.fsc). Default: cm",
            )
            sub.add_argument(
                "--cm-bands",
                type=_bands,
                metavar="N|auto",
                help="with cm, write images as banded containers (what 'cmenc --bands' writes): N bands, "
                "or auto for one per started 2 MiP; each file's bands are coded on every core with "
                "--jobs 1, on one core each otherwise. Decoding checks every band's checksum",
            )
        else:
            _add_limits(sub)
        where = sub.add_mutually_exclusive_group()
        _add_jobs(where)
        where.add_argument(
            "--scheduler",
            metavar="ADDRESS",
            help="send one task per file to the running Dask distributed scheduler at ADDRESS "
            "(tcp://host:8786, or tls://host:8786 with the --tls options or Dask's TLS configuration) "
            "instead of local processes. SRC and OUT must be on storage "
            "that every worker sees under the same paths as this machine, and the workers need "
            "this package installed. A worker that dies mid-file loses nothing: its tasks run "
            "again elsewhere and no partial output can exist",
        )
        sub.add_argument("--tls-ca-file", metavar="PEM", help="CA certificates that sign the cluster's (tls://)")
        sub.add_argument("--tls-cert", metavar="PEM", help="this client's certificate (tls://)")
        sub.add_argument("--tls-key", metavar="PEM", help="this client's private key, if not in --tls-cert (tls://)")
        sub.add_argument(
            "--verify",
            action="store_true",
            help="read each written file back and check it before giving it its name: compress "
            "decodes it and compares with the input (an image: its pixels; the header always comes "
            "back as 'P6\\nW H\\n255\\n' and bytes after the pixels are not kept), decompress compares "
            "it with the decoded data. A file that fails gets no output",
        )
        sub.add_argument("--force", action="store_true", help="code again and replace outputs that exist")
        sub.add_argument("--json", action="store_true", help="print the summary as one JSON document")
    summary = "check every container of ARCHIVE against its manifest"
    sub = commands.add_parser("verify", help=summary, description=summary, epilog=_RULES, formatter_class=formatter)
    sub.add_argument("archive", metavar="ARCHIVE", help=f"a directory written by compress (holding {MANIFEST_NAME})")
    sub.add_argument(
        "--decode",
        action="store_true",
        help="also decode every container and compare the SHA-256 of what it restores with the original's",
    )
    _add_limits(sub)
    _add_jobs(sub)
    sub.add_argument("--json", action="store_true", help="print the summary as one JSON document")
    return parser


class _Run:
    """The sink the runners report to: the summary, the progress and, for
    compress, the manifest's entries."""

    def __init__(self, mode, jobs, summary, progress, manifest):
        self.mode, self.jobs, self.summary, self.progress = mode, jobs, summary, progress
        self.manifest = manifest  # (OUT, {container: entry}) for compress, else None
        self.handled = set()
        self.manifest_changed = False

    def finished(self, index, record):
        if index in self.handled:
            return  # a cluster task reported twice
        self.handled.add(index)
        job = self.jobs[index]
        status = record["status"]
        self.summary.add(job.shown, status, record["reason"], record)
        self.progress.finished(index, job.size, status == SKIPPED)
        if self.manifest and (status == CODED or (status == SKIPPED and record["sha256_out"])):
            out, entries = self.manifest
            container = relative(job.dst, out)
            codec = job.options["codec"]
            entries[container] = make_entry(container[: -len(EXTENSION[codec])], codec, container, record)
            self.manifest_changed = True

    def moved(self, index, fraction):
        self.progress.moved(index, self.jobs[index].size, fraction)

    def tick(self):
        self.progress.tick()


def _error(mode, message):
    print(f"python3 -m ppmcodecs {mode}: error: {message}", file=sys.stderr)
    return EXIT_USAGE


def main(argv=None):
    """Run the command line argv (default sys.argv[1:]); returns the exit status."""
    args = _build_parser().parse_args(argv)
    start = time.monotonic()
    mode = args.mode
    options = {
        "codec": getattr(args, "codec", None),
        "verify": getattr(args, "verify", False),
        "force": getattr(args, "force", False),
        "max_pixels": getattr(args, "max_pixels", None),
        "max_bytes": getattr(args, "max_bytes", None),
        "decode": getattr(args, "decode", False),
        "bands": getattr(args, "cm_bands", None),
    }
    scheduler = getattr(args, "scheduler", None)
    manifest = None
    try:
        security = None
        if mode != "verify":
            security = security_for(scheduler or "", args.tls_ca_file, args.tls_cert, args.tls_key)
        if mode == "verify":
            work = plan_verify(args.archive, options)
        else:
            out = os.path.abspath(args.out)
            problem = check_writable(out)
            if problem:
                raise ValueError(f"cannot write to {show(args.out)}: {problem}")
            work = plan(mode, args.src, out, options)
            if mode == "compress":
                manifest = (out, _manifest_to_update(out, work.jobs))
    except ValueError as e:
        return _error(mode, e)
    # Largest first, so that a big file started last does not leave the
    # other workers idle at the end.
    jobs = sorted(work.jobs, key=lambda j: (-j.size, j.shown))
    out_dirs = sorted({os.path.dirname(j.dst) for j in jobs if j.dst})
    sweep_temps(out_dirs)

    summary = Summary(mode)
    summary.notes = list(work.notes)
    if work.ignored_temps:
        summary.notes.append(f"{work.ignored_temps} temporary files of earlier runs among the sources were ignored")
    for shown, reason, outcome in work.failed:
        summary.add(shown, outcome or FAILED, reason)
    processes = min(getattr(args, "jobs", None) or _default_jobs(), max(1, len(jobs)))
    # A banded CM file's bands run on every core only where nothing else
    # runs beside it: with one local process.
    for job in jobs:
        job.options["cm_threads"] = 0 if processes <= 1 and not scheduler else 1
    progress = Progress(mode, len(jobs), sum(j.size for j in jobs))
    progress.announce(f"on {scheduler}" if scheduler else f"with {processes} processes")
    run = _Run(mode, jobs, summary, progress, manifest)

    interrupted = False
    try:
        with sigterm_interrupts():
            if scheduler:
                run_cluster(scheduler, jobs, run, security)
            elif processes <= 1:
                run_here(jobs, run)
            else:
                run_pool(jobs, processes, run)
    except KeyboardInterrupt:
        interrupted = True
    except SetupError as e:
        return _error(mode, e)
    finally:
        progress.close()
        sweep_temps(out_dirs)
        if run.manifest_changed:
            try:
                write_manifest(*manifest)
            except OSError as e:
                reason = f"cannot write the manifest: {e.strerror or e}"
                summary.add(os.path.join(args.out, MANIFEST_NAME), FAILED, reason)
    for index, job in enumerate(jobs):
        if index not in run.handled:
            summary.add(job.shown, NOT_DONE)
    wall = time.monotonic() - start
    if args.json:
        summary.write_json(wall, sys.stdout)
    else:
        summary.write_text(wall, sys.stdout)
    if interrupted:
        return EXIT_INTERRUPTED
    return EXIT_FAILED if summary.failed() else 0


def _manifest_to_update(out, jobs):
    """The entries of OUT's manifest, to be updated by this run; marks the
    jobs whose existing output has no entry that fits, so that the task
    hashes it when it skips it."""
    entries = read_manifest(out) or {}
    for job in jobs:
        entry = entries.get(relative(job.dst, out))
        try:
            fits = entry is not None and os.path.getsize(job.dst) == entry["container_size"]
        except OSError:
            fits = False
        job.options["describe"] = not fits
    return entries
