"""Planning: walk the sources and name every output, before any coding."""

import collections
import os

from .._files import CODEC_OF_EXTENSION
from .manifest import MANIFEST_NAME, native, read_manifest, relative
from .task import EXTRA, is_temp_name

EXTENSION = {codec: ext for ext, codec in CODEC_OF_EXTENSION.items()}

Job = collections.namedtuple("Job", "shown src dst options size")
Job.__doc__ = """One file to code. shown: the path as the user named it (SRC
joined with the path below it); src, dst: absolute paths; options: run_task's
options; size: the input's size when planned."""


class Plan:
    """The work found: jobs, files that fail before any coding (shown path,
    reason, outcome), notes for the summary, and the manifests of the
    archives among decompress's sources ({absolute directory: entries})."""

    def __init__(self):
        self.jobs = []
        self.failed = []
        self.notes = []
        self.ignored_temps = 0
        self.manifests = {}


def show(path):
    """A path as text that can always be printed, whatever its bytes."""
    return os.fsencode(path).decode("utf-8", "backslashreplace")


def _source_parts(arg):
    """The path components a SRC argument contributes to output paths.

    A relative SRC inside the working directory is mirrored as it was named;
    any other (absolute, or reaching up with '..') keeps only its own name,
    so no output can land outside OUT."""
    parts = [p for p in arg.split(os.sep) if p not in ("", ".")]
    if os.path.isabs(arg) or ".." in parts:
        name = os.path.basename(os.path.normpath(os.path.abspath(arg)))
        return [name] if name else []
    return parts


def codec_of(name):
    """The codec a container's name says (.cm or .fsc, in any case), or None."""
    return CODEC_OF_EXTENSION.get(os.path.splitext(name)[1].lower())


def _output_for(mode, codec, out, parts, name):
    """(output path, codec) for a file, or (None, reason) in decompression."""
    if mode == "compress":
        return os.path.join(out, *parts, name + EXTENSION[codec]), codec
    codec = codec_of(name)
    if codec is None:
        return None, "not a .cm or .fsc file"
    stem = os.path.splitext(name)[0]
    if not stem:
        return None, "no name left without the extension"
    return os.path.join(out, *parts, stem), codec


def _key(path):
    st = os.stat(path)
    return st.st_dev, st.st_ino


def _walk(top, on_file, plan, skip_key=None):
    """Call on_file(shown path, parts below top, name) for every file under
    the directory top, in name order. Links to directories are followed,
    except back into their own tree; the directory whose key is skip_key
    (OUT) is not entered; temporaries of any run are left out."""

    def walk(shown, parts, ancestors):
        try:
            with os.scandir(shown) as it:
                entries = sorted(it, key=lambda e: e.name)
        except OSError as e:
            plan.failed.append((shown, f"cannot list directory: {e.strerror or e}", None))
            return
        for entry in entries:
            path = os.path.join(shown, entry.name)
            if is_temp_name(entry.name):
                plan.ignored_temps += 1
                continue
            try:
                key = _key(path) if entry.is_dir() else None
            except OSError:
                key = None
            if key is None:
                on_file(path, parts, entry.name)
            elif key == skip_key:
                continue  # the output tree inside a source: never code our own outputs
            elif key in ancestors:
                plan.notes.append(f"{show(path)}: not followed, a link to a directory that contains it")
            else:
                walk(path, parts + [entry.name], ancestors | {key})

    walk(top, [], frozenset([_key(top)]))


def plan(mode, sources, out, options):
    """Walk the sources and list the work for compress or decompress.

    options: run_task's options shared by every file (codec for compress,
    verify, force, limits). A decompress SRC that is an archive directory
    (it holds a manifest) is mirrored relative to itself, so that 'compress
    DIR -o ARC' then 'decompress ARC -o OUT' restores OUT/DIR, and each of its
    files is checked against its manifest entry.
    """
    result = Plan()
    out = os.path.abspath(out)
    try:
        out_key = _key(out)
    except OSError:
        out_key = None
    by_dst = {}
    unlisted = collections.Counter()  # archive -> files found in it that its manifest does not list

    def add(shown, parts, name, archive=None):
        dst, codec = _output_for(mode, options.get("codec"), out, parts, name)
        if dst is None:
            result.failed.append((shown, codec, None))
            return
        earlier = by_dst.get(dst)
        if earlier is not None:
            if os.path.normpath(earlier.shown) != os.path.normpath(shown):
                result.failed.append((shown, f"same output as {show(earlier.shown)}", None))
            return
        try:
            size = os.stat(shown).st_size
        except OSError:
            size = 0
        job_options = dict(
            options,
            mode=mode,
            codec=codec,
            # fsecodec's rule: the path as the user named it contains "astro".
            astro=mode == "compress" and codec == "fse" and "astro" in shown,
            expect=None,
        )
        if archive is not None:
            job_options["expect"] = result.manifests[archive].get(relative(shown, archive))
            unlisted[archive] += job_options["expect"] is None
        job = Job(shown, os.path.abspath(shown), dst, job_options, size)
        by_dst[dst] = job
        result.jobs.append(job)

    for arg in sources:
        parts = _source_parts(arg)
        if os.path.isdir(arg):
            if _key(arg) == out_key:
                result.failed.append((arg, "is the output directory", None))
                continue
            archive = None
            if mode == "decompress":
                entries = read_manifest(arg)
                if entries is not None:
                    archive = os.path.abspath(arg)
                    result.manifests[archive] = entries
                    parts = []

            def on_file(shown, below, name, parts=parts, archive=archive):
                if archive is not None and not below and name == MANIFEST_NAME:
                    return
                add(shown, parts + below, name, archive)

            _walk(arg, on_file, result, out_key)
            if unlisted[archive]:
                result.notes.append(f"{show(arg)}: {unlisted[archive]} files not in its manifest, restored unchecked")
        elif os.path.lexists(arg):
            if not parts:
                result.failed.append((arg, "not a file name", None))
                continue
            add(arg, parts[:-1], parts[-1])
        else:
            result.failed.append((arg, "does not exist", None))
    return result


def plan_verify(archive, options):
    """The work of 'verify ARCHIVE': one job per manifest entry, and every
    file of the archive that the manifest does not list as failed (extra).
    Raises ValueError when the archive has no readable manifest."""
    entries = read_manifest(archive)
    if entries is None:
        raise ValueError(f"no manifest ({MANIFEST_NAME}) in {show(archive)}")
    result = Plan()
    listed = set()
    for container, entry in sorted(entries.items()):
        src = native(container, archive)
        listed.add(os.path.abspath(src))
        try:
            size = os.stat(src).st_size
        except OSError:
            size = 0
        job_options = dict(options, mode="verify", codec=entry["codec"], expect=entry)
        result.jobs.append(Job(src, os.path.abspath(src), None, job_options, size))

    def on_file(shown, below, name):
        if not below and name == MANIFEST_NAME:
            return
        if os.path.abspath(shown) not in listed:
            result.failed.append((shown, "in the archive, not in the manifest", EXTRA))

    _walk(archive, on_file, result)
    return result
