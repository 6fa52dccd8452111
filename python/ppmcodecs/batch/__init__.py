"""Compress, decompress or verify whole file trees, locally or on a Dask cluster.

The unit of work is one file (task.run_task): it reads its input, codes it
in memory and writes its output atomically, so it can run in any process
on any machine that sees the same files. The rest runs in the process the
user started: plan walks the sources and names the outputs, local and
cluster run the tasks, report shows progress and the summary, manifest
keeps the archive's checksums, and cli is the command line
(python3 -m ppmcodecs --help).
"""

from .cli import EXIT_FAILED, EXIT_INTERRUPTED, EXIT_USAGE, main
from .task import run_task

__all__ = ["EXIT_FAILED", "EXIT_INTERRUPTED", "EXIT_USAGE", "main", "run_task"]
