"""Files that appear whole or not at all.

write_atomically writes the bytes to a hidden temporary file in the
destination's directory (so that the rename stays within one file system),
flushes them to disk, and only then gives the file its name; any failure or
interruption on the way removes the temporary file. Temporary names carry a
marker, the writer's host and process, and a random part:

    .<name>.ppmctmp-<host hash>-<pid>-<random>

so that a sweep can tell the leftovers of writers that are gone (TEMP_RE
matches such a name; its groups are the host hash and the pid).
"""

import errno
import hashlib
import os
import re
import socket

TEMP_MARKER = ".ppmctmp-"
TEMP_RE = re.compile(r"\..*\.ppmctmp-([0-9a-f]{8})-([0-9]+)-[0-9a-f]{8}\Z", re.S)
HOST = hashlib.sha1(socket.gethostname().encode()).hexdigest()[:8]
# Bytes of the name kept in a temporary name: room for the marker within the
# usual 255-byte limit on a name.
_TEMP_NAME_KEEP = 160
# A directory that cannot hold a second link to a file refuses os.link with
# one of these; such a directory gets a check before the rename instead.
_NO_HARD_LINKS = {errno.EPERM, errno.EOPNOTSUPP, errno.ENOTSUP, errno.EMLINK, errno.ENOSYS}


def temp_name(name):
    """The name of a temporary file for the output called name (str)."""
    kept = os.fsdecode(os.fsencode(name)[:_TEMP_NAME_KEEP])
    return f".{kept}{TEMP_MARKER}{HOST}-{os.getpid()}-{os.urandom(4).hex()}"


def write_atomically(dst, payload, *, overwrite=True, check=None):
    """Make the file dst appear holding exactly payload (bytes-like), or not
    at all.

    overwrite: True replaces whatever dst names (a link there is replaced,
    not followed); False raises FileExistsError when dst exists, also when it
    appears while the bytes are written, and leaves it alone. check, when
    given, is called with the bytes read back from the disk before the file
    gets its name; whatever it raises abandons the file. dst's directory must
    exist. Errors from writing (a full disk, a file size limit) are raised as
    OSError; on any failure no temporary file stays behind.
    """
    dst = os.fsdecode(os.fspath(dst))
    directory, name = os.path.split(dst)
    temp = os.path.join(directory, temp_name(name))
    try:
        fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
    except OSError as error:
        error.filename = dst  # the caller knows no temporary name
        raise
    try:
        try:
            left = memoryview(payload).cast("B")
            while left:
                left = left[os.write(fd, left) :]
            os.fsync(fd)
        finally:
            os.close(fd)
        if check is not None:
            with open(temp, "rb") as f:
                check(f.read())
        _give_name(temp, dst, overwrite)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise
    fsync_directory(directory or os.curdir)


def _give_name(temp, dst, overwrite):
    if overwrite:
        os.replace(temp, dst)
        return
    # A second link fails if anything has taken the name meanwhile, where a
    # rename would replace it.
    try:
        os.link(temp, dst, follow_symlinks=False)
    except FileExistsError:
        raise FileExistsError(errno.EEXIST, "output exists", dst) from None
    except OSError as error:
        if error.errno not in _NO_HARD_LINKS:
            raise
        if os.path.lexists(dst):
            raise FileExistsError(errno.EEXIST, "output exists", dst) from None
        os.rename(temp, dst)
        return
    os.unlink(temp)


def fsync_directory(directory):
    """Makes the renames in directory durable, where the file system can."""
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
