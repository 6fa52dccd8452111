"""The manifest compress writes beside its outputs, so that an archive can
later prove it is intact.

JSON lines in OUT/ppmcodecs-manifest.jsonl: a first line naming the format,
then one object per container, sorted by the container's path:

    {"format": "ppmcodecs-manifest", "version": 1}
    {"path": "photos/a.ppm", "size": 1234, "sha256": "...", "codec": "cm",
     "container": "photos/a.ppm.cm", "container_size": 567, "container_sha256": "..."}

Paths are relative to the manifest's directory, with "/" between names;
"path" is the original's path below the archive, which is also where
decompress restores it. Names that are not UTF-8 are kept with their bytes
escaped, as os.fsdecode gives them.
"""

import json
import os

from .task import write_output

MANIFEST_NAME = "ppmcodecs-manifest.jsonl"
_HEADER = {"format": "ppmcodecs-manifest", "version": 1}
_FIELDS = {
    "path": str,
    "size": int,
    "sha256": str,
    "codec": str,
    "container": str,
    "container_size": int,
    "container_sha256": str,
}


def manifest_path(directory):
    return os.path.join(directory, MANIFEST_NAME)


def relative(path, root):
    """path below root as a manifest writes it."""
    return "/".join(os.fsdecode(os.path.relpath(path, root)).split(os.sep))


def native(path, root):
    """The file a manifest's relative path names below root."""
    return os.path.join(root, *os.fsdecode(path).split("/"))


def read_manifest(directory):
    """{container path: entry} of the manifest in directory, or None when
    there is none. Raises ValueError for a file that is not a manifest."""
    try:
        with open(manifest_path(directory), "rb") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return None
    entries = {}
    for number, line in enumerate(lines, 1):
        try:
            item = json.loads(line)
        except ValueError:
            raise ValueError(f"{manifest_path(directory)}, line {number}: not JSON") from None
        if number == 1:
            if item != _HEADER:
                raise ValueError(f"{manifest_path(directory)}: not a ppmcodecs manifest (version 1)")
            continue
        if not isinstance(item, dict) or any(not isinstance(item.get(k), t) for k, t in _FIELDS.items()):
            raise ValueError(f"{manifest_path(directory)}, line {number}: not a manifest entry")
        entries[item["container"]] = {k: item[k] for k in _FIELDS}
    if not lines:
        raise ValueError(f"{manifest_path(directory)}: empty")
    return entries


def write_manifest(directory, entries):
    """Replace the manifest in directory with entries ({container: entry}),
    atomically: a reader sees the old manifest or the new one."""
    lines = [json.dumps(_HEADER)]
    lines += [json.dumps(entries[key], sort_keys=True) for key in sorted(entries)]
    write_output(manifest_path(directory), ("\n".join(lines) + "\n").encode())


def make_entry(path, codec, container, record):
    """The entry for an original and its container from a task's record."""
    return {
        "path": path,
        "size": record["bytes_in"],
        "sha256": record["sha256_in"],
        "codec": codec,
        "container": container,
        "container_size": record["bytes_out"],
        "container_sha256": record["sha256_out"],
    }
