"""One file, the unit of work of the batch command.

``run_task(src, dst, options)`` reads ``src``, codes it in memory, writes the
result to a temporary file beside ``dst``, flushes it to disk, optionally
reads it back and checks it, and renames it to ``dst``. It has no other
effect and returns a small record, so it can run in any process on any
machine that sees the same files, be repeated after a crash, and be
aggregated by whoever started it. The same function checks a container
against its manifest entry for the verify command.
"""

import hashlib
import os
import stat
import time

from .. import _atomic
from .._containers import cm_info, fse_info, ppm_info
from .._errors import CodecError, Status
from .._files import _compress_owned, _read_owned, decompress_bytes

# Outcomes of compress and decompress.
CODED, SKIPPED, FAILED = "coded", "skipped", "failed"
# Outcomes of verify.
INTACT, MISSING, EXTRA, CHANGED, UNDECODABLE = "intact", "missing", "extra", "changed", "undecodable"

# A temporary output (see _atomic) from another host cannot be checked for a
# live writer; one whose file has not changed for this long is taken to be
# left over from a crash.
_FOREIGN_TEMP_AGE = 24 * 3600.0

class _CheckFailed(Exception):
    """A check of the coded data failed; the message says which."""


def new_record(status=FAILED, reason=""):
    """A task's result. bytes_in/bytes_out: sizes read and written; pixels:
    width x height when an image was coded, else 0; sha256_in/sha256_out: hex
    digests of the original and of the container (compress, for the
    manifest), empty when not computed."""
    return {
        "status": status,
        "reason": reason,
        "bytes_in": 0,
        "bytes_out": 0,
        "pixels": 0,
        "sha256_in": "",
        "sha256_out": "",
    }


def run_task(src, dst, options, progress=None):
    """Code one file; the unit of work in local and cluster runs alike.

    src, dst: absolute paths. options: {"mode": "compress", "decompress" or
    "verify", "codec": "cm" or "fse", "astro": bool (fse compression only),
    "verify": bool, "force": bool, "max_pixels", "max_bytes": decoder limits
    (None: none), "expect": the file's manifest entry or None, "describe":
    bool, "decode": bool (verify)}. With "describe", an output that exists is
    still skipped but its original and container are hashed for the
    manifest. progress(done, total) is called while a CM file is coded.
    Returns a record (see new_record). Never raises for a problem with the
    file itself.
    """
    if options["mode"] == "verify":
        return _check_container(src, options)
    record = new_record()
    try:
        if not options["force"] and os.path.lexists(dst):
            record.update(status=SKIPPED, reason="output exists")
            if options.get("describe"):
                _describe_existing(src, dst, record)
            return record
        try:
            data = _read_input(src)
        except OSError as e:
            record["reason"] = "cannot read input: " + _describe_read_error(src, e)
            return record
        record["bytes_in"] = len(data)
        codec = options["codec"]
        cm_progress = progress if codec == "cm" else None
        cm_coding = {"threads": options.get("cm_threads", 0)} if codec == "cm" else {}
        if options["mode"] == "compress":
            record["sha256_in"] = hashlib.sha256(data).hexdigest()
            # Only a banded CM container has bands to spread over threads.
            banded = {"bands": options["bands"], **cm_coding} if codec == "cm" and options.get("bands") else {}
            payload = _compress_owned(data, codec, astro=options["astro"], progress=cm_progress, **banded)
            size = _image_size(payload, codec)
            record["sha256_out"] = hashlib.sha256(payload).hexdigest()
            check = _compress_check(data, payload, codec, size) if options["verify"] else None
        else:
            payload = decompress_bytes(
                data,
                codec,
                max_pixels=options["max_pixels"],
                max_bytes=options["max_bytes"],
                progress=cm_progress,
                **cm_coding,
            )
            size = _image_size(data, codec)
            expect = options.get("expect")
            if expect and hashlib.sha256(payload).hexdigest() != expect["sha256"]:
                raise _CheckFailed("the restored bytes differ from the original's in the manifest (SHA-256)")
            check = _decompress_check(payload) if options["verify"] else None
        try:
            write_output(dst, payload, check, overwrite=options["force"])
        except FileExistsError:
            record.update(status=SKIPPED, reason="output exists (made meanwhile by another run)")
            return record
        except OSError as e:
            record["reason"] = f"cannot write output: {e.strerror or e}"
            return record
        record.update(status=CODED, bytes_out=len(payload), pixels=size[0] * size[1] if size else 0)
    except CodecError as e:
        record["reason"] = _limit_reason(e, data, options) or f"codec error: {e}"
    except _CheckFailed as e:
        record["reason"] = f"verification failed: {e}"
    except MemoryError:
        record["reason"] = "out of memory"
    except Exception as e:  # a task reports, whatever happened, and never takes the run down
        record["reason"] = f"{type(e).__name__}: {e}"
    return record


def _describe_existing(src, dst, record):
    try:
        original, container = _read_input(src), _read_input(dst)
    except OSError:
        return  # the manifest keeps what it had, if anything
    record.update(
        bytes_in=len(original),
        sha256_in=hashlib.sha256(original).hexdigest(),
        bytes_out=len(container),
        sha256_out=hashlib.sha256(container).hexdigest(),
    )


def _check_container(path, options):
    """The verify command's task: the container at path against its
    manifest entry, and with "decode" the original it restores."""
    expect = options["expect"]
    record = new_record(INTACT)
    try:
        data = _read_input(path)
    except FileNotFoundError:
        return new_record(MISSING, "in the manifest, not in the archive")
    except OSError as e:
        return new_record(UNDECODABLE, "cannot read: " + _describe_read_error(path, e))
    record["bytes_in"] = len(data)
    same_container = len(data) == expect["container_size"] and (
        hashlib.sha256(data).hexdigest() == expect["container_sha256"]
    )
    if options["decode"]:
        try:
            # A banded CM container's band checksums are checked as it is decoded.
            restored = decompress_bytes(
                data,
                expect["codec"],
                max_pixels=options["max_pixels"],
                max_bytes=options["max_bytes"],
                **({"threads": options.get("cm_threads", 0)} if expect["codec"] == "cm" else {}),
            )
        except CodecError as e:
            record.update(status=UNDECODABLE, reason=_limit_reason(e, data, options) or f"codec error: {e}")
            return record
        except MemoryError:
            record.update(status=UNDECODABLE, reason="out of memory")
            return record
        record["bytes_out"] = len(restored)
        if len(restored) != expect["size"] or hashlib.sha256(restored).hexdigest() != expect["sha256"]:
            record.update(status=CHANGED, reason="decodes to bytes other than the original's (SHA-256)")
            return record
    if not same_container:
        record.update(status=CHANGED, reason="size or SHA-256 differs from the manifest")
    return record


def _limit_reason(error, container, options):
    """The reason for a decoder's refusal over a limit, naming the limit
    (None for any other error)."""
    if error.status != Status.OVER_LIMIT:
        return None
    size = _image_size(container, options["codec"])
    if size and options["max_pixels"] and size[0] * size[1] > options["max_pixels"]:
        return (
            f"refused: a {size[0]} x {size[1]} image passes the limit of {options['max_pixels']} pixels "
            "(--max-pixels)"
        )
    return f"refused: the restored data would pass the limit of {options['max_bytes']} bytes (--max-bytes)"


def _read_input(path):
    # Only regular files are read: opening a FIFO would block and a device
    # may have side effects. The type is checked again on the open descriptor.
    if not stat.S_ISREG(os.stat(path).st_mode):
        raise OSError(0, "not a regular file")
    fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC | os.O_NONBLOCK)
    with os.fdopen(fd, "rb") as f:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise OSError(0, "not a regular file")
        return _read_owned(f)


def _describe_read_error(path, error):
    if isinstance(error, FileNotFoundError) and os.path.islink(path):
        return "broken symbolic link"
    return error.strerror or str(error)


def _image_size(container, codec):
    """(width, height) when the container holds an image, else None."""
    try:
        info = (cm_info if codec == "cm" else fse_info)(container)
    except CodecError:
        return None
    return (info.width, info.height) if info.kind == "image" else None


def _compress_check(data, payload, codec, size):
    """Check that a written container is the one coded and restores the input.

    The bytes read back are compared first: some damaged bytes of a container
    still decode to the same image, yet the file would differ from the
    program's output. A PPM coded as an image comes back with the header the
    codecs always write, and without any bytes after the pixels, so for an
    image the pixels are compared, each file's found by the library.
    """

    def check(written):
        if written != payload:
            raise _CheckFailed("the file read back differs from the coded data")
        try:
            restored = decompress_bytes(written, codec)
        except CodecError as e:
            raise _CheckFailed(f"the written file does not decode: {e}") from None
        if size is None:
            if restored != data:
                raise _CheckFailed("the written file does not decode to the input")
            return
        original = _pixels_of(data, size)
        if original is None:
            raise _CheckFailed("cannot find the input's pixels to compare with")
        if _pixels_of(restored, size, whole=True) != original:
            raise _CheckFailed("the written file does not decode to the input")

    return check


def _pixels_of(file, size, whole=False):
    """The pixels of a PPM file whose image has size (width, height), as a
    memoryview; None when the file holds no such image or, with whole, when
    bytes follow the pixels."""
    try:
        info = ppm_info(file)
    except CodecError:
        return None
    width, height = size
    end = info.pixel_offset + width * height * 3
    if (info.width, info.height) != size or (whole and end != len(file)):
        return None
    return memoryview(file)[info.pixel_offset : end]


def _decompress_check(payload):
    def check(written):
        if written != payload:
            raise _CheckFailed("the file read back differs from the decoded data")

    return check


def write_output(dst, payload, check=None, overwrite=True):
    """Make dst appear with exactly payload, or not at all (see
    _atomic.write_atomically), creating its directory if need be."""
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    _atomic.write_atomically(dst, payload, overwrite=overwrite, check=check)


def check_writable(directory):
    """None when a file can be created in directory (made if need be), else
    the reason it cannot. Creates and removes one temporary file."""
    try:
        os.makedirs(directory, exist_ok=True)
        temp = os.path.join(directory, _atomic.temp_name("probe"))
        os.close(os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666))
        os.unlink(temp)
    except OSError as e:
        return e.strerror or str(e)
    return None


def is_temp_name(name):
    """True for the name of a temporary output (of any run)."""
    return _atomic.TEMP_RE.match(name) is not None


def _temp_is_stale(path, name):
    match = _atomic.TEMP_RE.match(name)
    if not match:
        return False
    host, pid = match[1], int(match[2])
    if host == _atomic.HOST:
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


def sweep_temps(directories):
    """Remove temporary files that writers which are gone left in directories."""
    for directory in directories:
        try:
            names = os.listdir(directory)
        except OSError:
            continue
        for name in names:
            path = os.path.join(directory, name)
            if _atomic.TEMP_MARKER in name and _temp_is_stale(path, name):
                try:
                    os.unlink(path)
                except OSError:
                    pass
