"""Compress or decompress whole file trees, locally or on a Dask cluster.

The unit of work is one file: ``run_task(src, dst, options)`` reads ``src``,
codes it in memory, writes the result to a temporary file beside ``dst``,
flushes it to disk, optionally reads it back and checks it, and renames it to
``dst``. A task has no other effect and returns a small record, so it can run
in any process on any machine that sees the same files, be repeated after a
crash, and be aggregated by whoever started it. Everything else here (walking
the sources, choosing output names, the worker pool, the cluster client,
progress and the summary) runs in the process that the user started.
"""

import argparse
import collections
import hashlib
import multiprocessing
import multiprocessing.connection
import os
import re
import signal
import socket
import stat
import sys
import time

EXTENSION = {"cm": ".cm", "fse": ".fsc"}
CODEC_OF_EXTENSION = {ext: codec for codec, ext in EXTENSION.items()}

CODED, SKIPPED, FAILED = "coded", "skipped", "failed"

# Exit statuses: 0 all done, 1 some file failed, 2 the command line or the
# cluster connection was unusable, 130 stopped by Ctrl-C (or SIGTERM).
EXIT_FAILED, EXIT_USAGE, EXIT_INTERRUPTED = 1, 2, 130

# Temporary outputs are hidden files named after their output with a marker,
# the writer's host and process, and a random part:
#   .<output name>.ppmctmp-<host hash>-<pid>-<random>
# The marker never ends an output name (outputs end in .cm or .fsc, or are
# restored names), the walk over sources ignores such files, and the host and
# process tell whether the writer can still be alive.
_TEMP_MARKER = ".ppmctmp-"
_TEMP_RE = re.compile(r"\..*\.ppmctmp-([0-9a-f]{8})-([0-9]+)-[0-9a-f]{8}\Z", re.S)
# A temporary from another host cannot be checked for a live writer; one whose
# file has not changed for this long is taken to be left over from a crash.
_FOREIGN_TEMP_AGE = 24 * 3600.0
# Room for the marker within the usual 255-byte name limit.
_TEMP_NAME_KEEP = 160

_HOST = hashlib.sha1(socket.gethostname().encode()).hexdigest()[:8]

_TICK = 0.5  # how often the loops look at the clock while waiting for results
_PLAIN_INTERVAL = 10.0  # seconds between progress lines when stderr is not a terminal

_PPM_HEADER = re.compile(rb"P6\n[^0-9]*([0-9]+)[^0-9]+([0-9]+)[^0-9]+([0-9]+)[\s\S]")


class _Stop(BaseException):
    """Raised in a worker process on SIGTERM, so that the temporary file of the
    task in progress is removed on the way out."""


class _VerifyError(Exception):
    pass


# --------------------------------------------------------------------- tasks


def run_task(src, dst, options):
    """Code one file; the unit of work in both local and cluster runs.

    src, dst: absolute paths. options: {"mode": "compress" or "decompress",
    "codec": "cm" or "fse", "astro": bool (fse compression only), "verify":
    bool, "force": bool}. Returns {"status", "bytes_in", "bytes_out",
    "pixels", "reason"}; pixels is 0 for anything that is not coded as an
    image. Never raises for a problem with the file itself.
    """
    import ppmcodecs

    record = {"status": FAILED, "bytes_in": 0, "bytes_out": 0, "pixels": 0, "reason": ""}
    try:
        if not options["force"] and os.path.lexists(dst):
            record["status"] = SKIPPED
            record["reason"] = "output exists"
            return record
        try:
            data = _read_input(src)
        except OSError as e:
            record["reason"] = "cannot read input: " + _describe_read_error(src, e)
            return record
        record["bytes_in"] = len(data)
        codec = options["codec"]
        if options["mode"] == "compress":
            payload = ppmcodecs._files._compress_owned(data, codec, astro=options["astro"])
            size = _image_size(payload, codec)
            check = _compress_check(data, payload, codec, size) if options["verify"] else None
        else:
            payload = ppmcodecs.decompress_bytes(data, codec)
            size = _image_size(data, codec)
            check = _decompress_check(payload) if options["verify"] else None
        try:
            _write_atomically(dst, payload, check)
        except OSError as e:
            record["reason"] = f"cannot write output: {e.strerror or e}"
            return record
        record.update(status=CODED, bytes_out=len(payload), pixels=size[0] * size[1] if size else 0)
    except ppmcodecs.CodecError as e:
        record["reason"] = f"codec error: {e}"
    except _VerifyError as e:
        record["reason"] = f"verification failed: {e}"
    except MemoryError:
        record["reason"] = "out of memory"
    except Exception as e:  # a task reports, whatever happened, and never takes the run down
        record["reason"] = f"{type(e).__name__}: {e}"
    return record


def _read_input(path):
    # Only regular files are read: opening a FIFO would block and a device
    # may have side effects. The type is checked again on the open descriptor.
    if not stat.S_ISREG(os.stat(path).st_mode):
        raise OSError(0, "not a regular file")
    fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC | os.O_NONBLOCK)
    with os.fdopen(fd, "rb") as f:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise OSError(0, "not a regular file")
        from ppmcodecs._files import _read_owned

        return _read_owned(f)


def _describe_read_error(path, error):
    if isinstance(error, FileNotFoundError) and os.path.islink(path):
        return "broken symbolic link"
    return error.strerror or str(error)


def _image_size(container, codec):
    """(width, height) when the container holds an image, else None."""
    if codec == "cm":
        if container[:1] != b"E":
            return None
        numbers, value, shift = [], 0, 0
        for byte in container[1:11]:
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                numbers.append(value)
                value, shift = 0, 0
                if len(numbers) == 2:
                    return tuple(numbers)
        return None
    if len(container) < 5:
        return None
    width = container[0] | container[1] << 8
    height = container[2] | container[3] << 8
    return (width, height) if width and height else None


def _compress_check(data, payload, codec, size):
    """Check that a written container is the one coded and restores the input.

    The bytes read back are compared first: some damaged bytes of a container
    still decode to the same image, yet the file would differ from the
    program's output. A PPM coded as an image comes back with the header the
    codecs always write, and without any bytes after the pixels, so the
    comparison for an image is with that header and the input's own pixels.
    """

    def check(written):
        import ppmcodecs

        if written != payload:
            raise _VerifyError("the file read back differs from the coded data")
        try:
            restored = ppmcodecs.decompress_bytes(written, codec)
        except ppmcodecs.CodecError as e:
            raise _VerifyError(f"the written file does not decode: {e}") from None
        if size is None:
            expected = data
        else:
            width, height = size
            header = _PPM_HEADER.match(data)
            if not header or (int(header[1]), int(header[2]), int(header[3])) != (width, height, 255):
                raise _VerifyError("cannot find the input's pixels to compare with")
            end = header.end()
            expected = b"P6\n%d %d\n255\n" % (width, height) + data[end : end + width * height * 3]
        if restored != expected:
            raise _VerifyError("the written file does not decode to the input")

    return check


def _decompress_check(payload):
    def check(written):
        if written != payload:
            raise _VerifyError("the file read back differs from the decoded data")

    return check


def _write_bytes(fd, payload):
    view = memoryview(payload)
    while view:
        view = view[os.write(fd, view) :]


def _write_atomically(dst, payload, check=None):
    """Make dst appear with exactly payload, or not at all.

    The bytes go to a temporary file in dst's directory (so that the rename
    stays within one file system), reach the disk, pass check (given the
    bytes read back) and only then take dst's name. Any failure or
    interruption removes the temporary file.
    """
    directory, name = os.path.split(dst)
    os.makedirs(directory, exist_ok=True)
    temp = os.path.join(directory, _temp_name(name))
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
    try:
        try:
            _write_bytes(fd, payload)
            os.fsync(fd)
        finally:
            os.close(fd)
        if check is not None:
            with open(temp, "rb") as f:
                check(f.read())
        os.replace(temp, dst)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise
    _fsync_directory(directory)


def _fsync_directory(directory):
    # Makes the rename itself durable; some file systems cannot do this.
    try:
        fd = os.open(directory, os.O_RDONLY | os.O_CLOEXEC)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


def _temp_name(name):
    return f".{name[:_TEMP_NAME_KEEP]}{_TEMP_MARKER}{_HOST}-{os.getpid()}-{os.urandom(4).hex()}"


def _is_temp_name(name):
    return _TEMP_RE.match(name) is not None


def _temp_is_stale(path, name):
    match = _TEMP_RE.match(name)
    if not match:
        return False
    host, pid = match[1], int(match[2])
    if host == _HOST:
        if pid == os.getpid():
            return False
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        except OSError:
            pass
        return False
    try:
        return time.time() - os.lstat(path).st_mtime > _FOREIGN_TEMP_AGE
    except OSError:
        return False


def _sweep_temps(directories):
    """Remove temporary files that writers which are gone left in directories."""
    removed = 0
    for directory in directories:
        try:
            names = os.listdir(directory)
        except OSError:
            continue
        for name in names:
            path = os.path.join(directory, name)
            if _TEMP_MARKER in name and _temp_is_stale(path, name):
                try:
                    os.unlink(path)
                    removed += 1
                except OSError:
                    pass
    return removed


# ------------------------------------------------------------------ planning

Job = collections.namedtuple("Job", "shown src dst options size")


class _Plan:
    def __init__(self):
        self.jobs = []
        self.failed = []  # (shown path, reason) found before coding
        self.notes = []  # lines for the summary: what was deliberately left alone
        self.ignored_temps = 0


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


def _output_for(mode, codec, out, parts, name):
    """(output path, codec) for a file, or (None, reason) in decompression."""
    if mode == "compress":
        return os.path.join(out, *parts, name + EXTENSION[codec]), codec
    stem, ext = os.path.splitext(name)
    if ext not in CODEC_OF_EXTENSION:
        return None, "not a .cm or .fsc file"
    if not stem:
        return None, "no name left without the extension"
    return os.path.join(out, *parts, stem), CODEC_OF_EXTENSION[ext]


def plan(mode, sources, out, codec="cm", verify=False, force=False):
    """Walk the sources and list the work. Raises ValueError for a bad SRC."""
    partss = [_source_parts(arg) for arg in sources]
    result = _Plan()
    out = os.path.abspath(out)
    try:
        st = os.stat(out)
        out_key = (st.st_dev, st.st_ino)
    except OSError:
        out_key = None
    by_dst = {}

    def add(shown, parts, name):
        dst, codec_or_reason = _output_for(mode, codec, out, parts, name)
        if dst is None:
            result.failed.append((shown, codec_or_reason))
            return
        earlier = by_dst.get(dst)
        if earlier is not None:
            if os.path.normpath(earlier.shown) != os.path.normpath(shown):
                result.failed.append((shown, f"same output as {_show(earlier.shown)}"))
            return
        try:
            size = os.stat(shown).st_size
        except OSError:
            size = 0
        options = {
            "mode": mode,
            "codec": codec_or_reason,
            # fsecodec's rule: the path as the user named it contains "astro".
            "astro": mode == "compress" and codec_or_reason == "fse" and "astro" in shown,
            "verify": verify,
            "force": force,
        }
        job = Job(shown, os.path.abspath(shown), dst, options, size)
        by_dst[dst] = job
        result.jobs.append(job)

    def walk(shown, parts, ancestors):
        try:
            with os.scandir(shown) as it:
                entries = sorted(it, key=lambda e: e.name)
        except OSError as e:
            result.failed.append((shown, f"cannot list directory: {e.strerror or e}"))
            return
        for entry in entries:
            path = os.path.join(shown, entry.name)
            if _is_temp_name(entry.name):
                result.ignored_temps += 1
                continue
            try:
                is_dir = entry.is_dir()
                key = None
                if is_dir:
                    st = entry.stat()
                    key = (st.st_dev, st.st_ino)
            except OSError:
                is_dir = False
            if not is_dir:
                add(path, parts, entry.name)
            elif key == out_key:
                continue  # the output tree inside a source: never code our own outputs
            elif key in ancestors:
                result.notes.append(f"{_show(path)}: not followed, a link to a directory that contains it")
            else:
                walk(path, parts + [entry.name], ancestors | {key})

    for arg, parts in zip(sources, partss):
        if os.path.isdir(arg):
            st = os.stat(arg)
            key = (st.st_dev, st.st_ino)
            if key == out_key:
                result.failed.append((arg, "is the output directory"))
                continue
            walk(arg, parts, frozenset([key]))
        elif os.path.lexists(arg):
            if not parts:
                result.failed.append((arg, "not a file name"))
                continue
            add(arg, parts[:-1], parts[-1])
        else:
            result.failed.append((arg, "does not exist"))
    return result


def _show(path):
    """A path as text that can always be printed, whatever its bytes."""
    return os.fsencode(path).decode("utf-8", "backslashreplace")


# ---------------------------------------------------------------- local pool


def _raise_stop(signum, frame):
    raise _Stop()


def _exit_with_parent(parent_pid):
    # A worker whose run was killed must not go on writing: ask the kernel for
    # SIGTERM when the parent dies (Linux), and check it has not already.
    try:
        import ctypes

        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM, 0, 0, 0)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    if os.getppid() != parent_pid:
        raise _Stop()


def _worker_main(conn, parent_pid):
    # Ctrl-C reaches the whole process group; the parent alone decides, and
    # stops the workers with SIGTERM.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, _raise_stop)
    try:
        _exit_with_parent(parent_pid)
        while True:
            message = conn.recv()
            if message is None:
                return
            index, src, dst, options = message
            conn.send((index, run_task(src, dst, options)))
    except (_Stop, EOFError, OSError):
        return


class _Worker:
    def __init__(self, ctx):
        self.conn, child = ctx.Pipe()
        self.proc = ctx.Process(target=_worker_main, args=(child, os.getpid()), daemon=True)
        self.proc.start()
        child.close()
        self.task = None


def _died(exitcode):
    how = f"signal {-exitcode}" if exitcode is not None and exitcode < 0 else f"exit status {exitcode}"
    return {"status": FAILED, "bytes_in": 0, "bytes_out": 0, "pixels": 0, "reason": f"worker process died ({how})"}


def _run_here(jobs, handle, tick):
    for index, job in enumerate(jobs):
        handle(index, run_task(job.src, job.dst, job.options))
        tick()


def _run_pool(jobs, processes, handle, tick):
    """Run the jobs, in order, on a pool of worker processes.

    A worker that dies fails only the file it was coding, and a new one takes
    its place. Ctrl-C (KeyboardInterrupt here) stops every worker with SIGTERM,
    which removes its temporary file.
    """
    ctx = multiprocessing.get_context("spawn")  # safe with the progress bar's thread
    queue = collections.deque(range(len(jobs)))
    workers = []

    def feed(worker):
        worker.task = None
        if not queue:
            try:
                worker.conn.send(None)
            except OSError:
                pass
            return
        index = queue.popleft()
        job = jobs[index]
        worker.task = index
        try:
            worker.conn.send((index, job.src, job.dst, job.options))
        except OSError:
            pass  # it died: its sentinel tells

    try:
        for _ in range(min(processes, len(jobs))):
            workers.append(_Worker(ctx))
            feed(workers[-1])
        while any(w.task is not None for w in workers):
            busy = [w for w in workers if w.task is not None]
            waitables = [w.conn for w in busy] + [w.proc.sentinel for w in busy]
            ready = set(multiprocessing.connection.wait(waitables, _TICK))
            for worker in busy:
                if worker.conn not in ready and worker.proc.sentinel not in ready:
                    continue
                result = None
                try:
                    if worker.conn.poll():
                        result = worker.conn.recv()
                except (EOFError, OSError):
                    pass
                if result is not None:
                    handle(*result)
                    feed(worker)
                elif worker.proc.sentinel in ready or not worker.proc.is_alive():
                    worker.proc.join()
                    handle(worker.task, _died(worker.proc.exitcode))
                    worker.task = None
                    worker.conn.close()
                    workers.remove(worker)
                    if queue:
                        workers.append(_Worker(ctx))
                        feed(workers[-1])
            tick()
        for worker in workers:
            worker.proc.join()
    finally:
        for worker in workers:
            if worker.proc.is_alive():
                worker.proc.terminate()
        deadline = time.monotonic() + 10
        for worker in workers:
            worker.proc.join(max(0.0, deadline - time.monotonic()))
            if worker.proc.is_alive():
                worker.proc.kill()
                worker.proc.join()


# ------------------------------------------------------------------- cluster


def _run_cluster(address, jobs, handle, tick):
    """One task per file on a running Dask scheduler.

    A task whose worker dies is run again elsewhere by the scheduler; the
    atomic rename means that the lost attempt left no output. On Ctrl-C the
    tasks not yet started are cancelled; those running finish on their workers.
    """
    from distributed import Client, as_completed

    try:
        client = Client(address)
    except Exception as e:
        raise _SetupError(f"cannot connect to the scheduler at {address}: {e}") from None
    futures = []
    try:
        futures = client.map(
            run_task, [j.src for j in jobs], [j.dst for j in jobs], [j.options for j in jobs], pure=False
        )
        index_of = {f.key: i for i, f in enumerate(futures)}
        pending = as_completed(futures)
        while not pending.is_empty():
            batch = pending.next_batch(block=False)
            if not batch:
                time.sleep(min(_TICK, 0.1))
                tick()
                continue
            for future in batch:
                index = index_of[future.key]
                try:
                    record = future.result()
                except Exception as error:  # e.g. KilledWorker: its workers kept dying
                    reason = f"cluster task failed: {type(error).__name__}: {error}"
                    record = {"status": FAILED, "bytes_in": 0, "bytes_out": 0, "pixels": 0, "reason": reason}
                handle(index, record)
            tick()
    except BaseException:
        if futures:
            try:
                client.cancel(futures)
            except Exception:
                pass
        raise
    finally:
        client.close()


class _SetupError(Exception):
    pass


# ------------------------------------------------------ progress and summary


def _human(n):
    for unit in ("B", "kB", "MB", "GB", "TB"):
        if abs(n) < 1000 or unit == "TB":
            return f"{n:.0f} {unit}" if unit == "B" else f"{n:.2f} {unit}"
        n /= 1000.0


def _duration(seconds):
    seconds = int(seconds + 0.5)
    if seconds < 60:
        return f"{seconds}s"
    if seconds < 3600:
        return f"{seconds // 60}m{seconds % 60:02d}s"
    return f"{seconds // 3600}h{seconds // 60 % 60:02d}m"


class _Progress:
    """A tqdm bar on a terminal, a line every _PLAIN_INTERVAL seconds otherwise.

    Counts input bytes; a skipped file leaves the total instead of advancing
    it, so the rate and the time left describe the coding actually done.
    """

    def __init__(self, mode, files, total_bytes, stream=None):
        self.stream = stream if stream is not None else sys.stderr
        self.files, self.done_files = files, 0
        self.total, self.done = total_bytes, 0
        self.start = time.monotonic()
        self.last_line = self.start
        self.bar = None
        self.mode = mode
        if _isatty(self.stream):
            from tqdm import tqdm

            self.bar = tqdm(
                total=total_bytes,
                unit="B",
                unit_scale=True,
                unit_divisor=1000,
                desc=mode,
                file=self.stream,
                dynamic_ncols=True,
                leave=False,
            )
            self.bar.set_postfix_str(f"0/{files} files", refresh=False)

    def update(self, size, skipped):
        self.done_files += 1
        if skipped:
            self.total -= size
        else:
            self.done += size
        if self.bar is not None:
            if skipped:
                self.bar.total = self.total
            else:
                self.bar.update(size)
            self.bar.set_postfix_str(f"{self.done_files}/{self.files} files", refresh=False)
            self.bar.refresh()

    def tick(self):
        now = time.monotonic()
        if self.bar is None and now - self.last_line >= _PLAIN_INTERVAL:
            self.last_line = now
            elapsed = now - self.start
            rate = self.done / elapsed if elapsed > 0 else 0.0
            left = f", about {_duration((self.total - self.done) / rate)} left" if rate > 0 else ""
            print(
                f"{self.mode}: {self.done_files}/{self.files} files, "
                f"{_human(self.done)}/{_human(self.total)}, {_human(rate)}/s{left}",
                file=self.stream,
                flush=True,
            )

    def close(self):
        if self.bar is not None:
            self.bar.close()


def _isatty(stream):
    try:
        return stream.isatty()
    except (AttributeError, ValueError):
        return False


class _Totals:
    def __init__(self, mode):
        self.mode = mode
        self.coded = self.skipped = 0
        self.failed = []
        self.bytes_in = self.bytes_out = 0
        self.image_files = self.pixels = self.image_coded_bytes = 0

    def add(self, job, record):
        if record["status"] == CODED:
            self.coded += 1
            self.bytes_in += record["bytes_in"]
            self.bytes_out += record["bytes_out"]
            if record["pixels"]:
                self.image_files += 1
                self.pixels += record["pixels"]
                coded = record["bytes_out"] if self.mode == "compress" else record["bytes_in"]
                self.image_coded_bytes += coded
        elif record["status"] == SKIPPED:
            self.skipped += 1
        else:
            self.failed.append((job.shown if job else "?", record["reason"]))

    def report(self, wall, notes, not_done, stream):
        def say(text=""):
            print(text, file=stream)

        say(
            f"{self.mode}: {self.coded} coded, {self.skipped} skipped (output exists), "
            f"{len(self.failed)} failed" + (f", {not_done} not done (interrupted)" if not_done else "")
        )
        if self.mode == "compress":
            plain, packed = self.bytes_in, self.bytes_out
        else:
            plain, packed = self.bytes_out, self.bytes_in
        ratio = f"{plain / packed:.3f}" if packed else "-"
        say(
            f"  bytes: {_human(self.bytes_in)} in, {_human(self.bytes_out)} out, "
            f"ratio {ratio} (uncompressed/compressed)"
        )
        if self.pixels:
            bpp = 8.0 * self.image_coded_bytes / self.pixels
            say(f"  images: {self.image_files} files, {self.pixels} pixels, {bpp:.4f} bits per pixel")
        else:
            say("  images: none coded")
        rate = plain / wall / 1e6 if wall > 0 else 0.0
        say(f"  time: {wall:.2f} s wall, {rate:.2f} MB/s (uncompressed)")
        for note in notes:
            say(f"  note: {note}")
        if self.failed:
            say("failed:")
            for shown, why in sorted(self.failed):
                say(f"  {_show(shown)}: {why}")
        stream.flush()


# ----------------------------------------------------------- command line

_RULES = """\
Outputs:
  OUT mirrors each SRC as it was named when it is a relative path inside the
  working directory; an absolute SRC or one reaching up with '..' keeps only
  its last name (/data/photos -> OUT/photos). Directories are walked
  recursively (a link to a directory is followed, except one that would
  loop back into its own tree), and
  compress writes OUT/SRC-path/file.EXT with EXT .cm (cm) or .fsc (fse):
  'compress photos -o arc' writes arc/photos/a.ppm.cm; 'compress . -o ../arc'
  writes ../arc/a.ppm.cm. decompress strips .cm or .fsc and picks the codec from
  it; a file without one of them is reported as failed. An OUT inside a
  SRC is not walked.

  Every file is coded: a PPM image the codec accepts as an image, anything
  else the way cmenc (LZW data) and fsecodec (stored as it is) store it, so
  each output equals what 'cmenc FILE OUT', 'fsecodec c FILE OUT', cmdec or
  'fsecodec d' write for that file. fse uses astro mode for a file whose
  path, as named on this command line (SRC joined with the path below it),
  contains "astro", as fsecodec does with its input path. A file the
  program refuses (with cm, a PPM whose pixels end early) fails here too.

Safety and resuming:
  Each output is written to a hidden temporary file beside it
  (.NAME.ppmctmp-...), flushed to disk, and renamed to its name only when
  complete, so an output under its final name is always whole. An existing
  output is skipped: run the same command again after an interruption, a
  crash or a kill, and it goes on where it stopped. --force codes again
  and replaces existing outputs. Leftover temporaries of runs that are gone
  are removed from the directories written to and are never taken for
  inputs or outputs. Ctrl-C (or SIGTERM) stops the run, removes the
  temporaries of files in progress and prints the summary.

Progress and summary:
  A progress bar (files, bytes, rate, time left) when standard error is a
  terminal, otherwise a line every 10 s. At the end, on standard output:
  files coded, skipped and failed, bytes in and out, the ratio, bits per
  pixel over the images, the wall time and MB/s of uncompressed data, then
  every failed file with its reason.

Exit status:
  0 when no file failed, 1 when some did, 2 for a bad command line or an
  unreachable scheduler, 130 when interrupted.
"""


def _positive_int(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a positive whole number, got {text!r}")
    return value


def _default_jobs():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def _build_parser():
    formatter = argparse.RawDescriptionHelpFormatter
    parser = argparse.ArgumentParser(
        prog="python3 -m ppmcodecs",
        description="Compress or decompress many files with cm or fse, on this machine or on a Dask cluster.",
        epilog=_RULES,
        formatter_class=formatter,
    )
    commands = parser.add_subparsers(dest="mode", required=True, metavar="{compress,decompress}")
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
        where = sub.add_mutually_exclusive_group()
        where.add_argument(
            "--jobs",
            "-j",
            type=_positive_int,
            metavar="N",
            help="worker processes on this machine (default: every core this process may use, "
            f"now {_default_jobs()}); 1 codes in this process. Outputs do not depend on N",
        )
        where.add_argument(
            "--scheduler",
            metavar="ADDRESS",
            help="send one task per file to the running Dask distributed scheduler at ADDRESS "
            "(e.g. tcp://host:8786) instead of local processes. SRC and OUT must be on storage "
            "that every worker sees under the same paths as this machine, and the workers need "
            "this package installed. A worker that dies mid-file loses nothing: its tasks run "
            "again elsewhere and no partial output can exist",
        )
        sub.add_argument(
            "--verify",
            action="store_true",
            help="read each written file back and check it before giving it its name: compress "
            "decodes it and compares with the input (an image: its pixels; the header always comes "
            "back as 'P6\\nW H\\n255\\n' and bytes after the pixels are not kept), decompress compares "
            "it with the decoded data. A file that fails gets no output",
        )
        sub.add_argument("--force", action="store_true", help="code again and replace outputs that exist")
    return parser


def main(argv=None):
    args = _build_parser().parse_args(argv)
    start = time.monotonic()
    codec = getattr(args, "codec", "cm")
    try:
        work = plan(args.mode, args.src, args.out, codec=codec, verify=args.verify, force=args.force)
    except ValueError as e:
        print(f"python3 -m ppmcodecs {args.mode}: error: {e}", file=sys.stderr)
        return EXIT_USAGE
    # Largest first, so that a big file started last does not leave the
    # other workers idle at the end.
    jobs = sorted(work.jobs, key=lambda j: (-j.size, j.shown))
    out_dirs = sorted({os.path.dirname(j.dst) for j in jobs})
    _sweep_temps(out_dirs)
    notes = list(work.notes)
    if work.ignored_temps:
        notes.append(f"{work.ignored_temps} temporary files of earlier runs among the sources were ignored")

    totals = _Totals(args.mode)
    for shown, reason in work.failed:
        totals.failed.append((shown, reason))
    handled = set()
    progress = _Progress(args.mode, len(jobs), sum(j.size for j in jobs))
    where = f"on {args.scheduler}" if args.scheduler else f"with {_jobs_used(args, jobs)} processes"
    if progress.bar is None:
        print(
            f"{args.mode}: {len(jobs)} files, {_human(progress.total)}, {where}",
            file=sys.stderr,
            flush=True,
        )

    def handle(index, record):
        if index in handled:
            return
        handled.add(index)
        job = jobs[index]
        totals.add(job, record)
        progress.update(job.size, record["status"] == SKIPPED)

    interrupted = False
    previous_term = _stop_on_sigterm()
    try:
        if args.scheduler:
            _run_cluster(args.scheduler, jobs, handle, progress.tick)
        elif _jobs_used(args, jobs) <= 1:
            _run_here(jobs, handle, progress.tick)
        else:
            _run_pool(jobs, _jobs_used(args, jobs), handle, progress.tick)
    except KeyboardInterrupt:
        interrupted = True
    except _SetupError as e:
        progress.close()
        print(f"python3 -m ppmcodecs {args.mode}: error: {e}", file=sys.stderr)
        return EXIT_USAGE
    finally:
        _restore_sigterm(previous_term)
        progress.close()
        _sweep_temps(out_dirs)
    totals.report(time.monotonic() - start, notes, len(jobs) - len(handled), sys.stdout)
    if interrupted:
        return EXIT_INTERRUPTED
    return EXIT_FAILED if totals.failed else 0


def _jobs_used(args, jobs):
    return min(args.jobs or _default_jobs(), max(1, len(jobs)))


def _sigterm_as_interrupt(signum, frame):
    raise KeyboardInterrupt()


def _stop_on_sigterm():
    try:
        return signal.signal(signal.SIGTERM, _sigterm_as_interrupt)
    except ValueError:  # not the main thread: leave signals alone
        return None


def _restore_sigterm(previous):
    if previous is not None:
        signal.signal(signal.SIGTERM, previous)
