"""Measuring for the benchmarks: one run at a time, interleaved, summarised.

A run is either a whole process (run) or a call in this process (call), and
gives a Sample of three figures:
- wall: seconds of wall-clock time (time.perf_counter);
- cpu: seconds of processor time, user + system. For a process that is its
  own rusage from wait4, which includes the children it waited for; for a
  call it is this process's time (time.process_time), every thread counted,
  so a call that codes on several threads costs more cpu than wall;
- peak_kib: peak memory in KiB. For a process, its ru_maxrss: the largest
  resident set of the process or of any child it waited for. Linux counts in
  it the resident set a process had before it started the program, which
  for a child of this interpreter is the interpreter's own; so the process
  is started by GNU time (/usr/bin/time, Debian's package time), a small
  program whose child starts from a small resident set, and its figure is
  taken. Without GNU time the figure is the child's own ru_maxrss, which
  cannot fall below this interpreter's resident set. For a call, the
  growth of this process's resident set: the peak (VmHWM, which is reset
  before the call through /proc/self/clear_refs) minus the resident set just
  before the call. That counts what the library allocates in C as well as
  Python objects, which tracemalloc would not; it is None where the reset is
  not allowed.

interleave() runs several variants (builds, codec settings, kernel paths) in
rounds, one run of each per round, so that drift in the machine's speed (other
jobs starting and stopping) touches every variant alike; every other round
runs them in reverse order, so that no variant always follows the same one.
spread() gives the median of a list of figures with its smallest and largest
value, and ratio() compares two variants measured side by side as the median
of their per-round ratios, which is steadier on a busy machine than the ratio
of two medians. big_photograph() makes the large input several benchmarks
share.
"""
import dataclasses
import os
import re
import statistics
import subprocess
import tempfile
import time


@dataclasses.dataclass
class Sample:
    """One run: wall and cpu seconds, peak memory in KiB (None: unknown)."""

    wall: float
    cpu: float
    peak_kib: int | None


@dataclasses.dataclass
class Spread:
    """The median of some figures, with the smallest and the largest."""

    median: float
    lo: float
    hi: float

    def scaled(self, factor):
        """The spread of factor / x: throughput from seconds, say. The order of
        lo and hi turns over, so lo stays the smallest."""
        return Spread(factor / self.median, factor / self.hi, factor / self.lo)

    def __format__(self, how):
        """"median (lo-hi)"; a width in the format pads the whole, the rest of
        it formats each number: f"{s:20.3f}"."""
        width, number = re.fullmatch(r"(\d*)(.*)", how).groups()
        number = number or ".3g"
        text = f"{self.median:{number}} ({self.lo:{number}}-{self.hi:{number}})"
        return text.rjust(int(width)) if width else text


class RunError(subprocess.CalledProcessError):
    """A measured process that ended with a non-zero status; stderr holds
    the start of what it wrote there."""

    def __str__(self):
        return f"{super().__str__()}: {self.stderr.strip()[:300]}"


GNU_TIME = "/usr/bin/time"


def run(argv, stdout=None, env=None):
    """Runs argv once and measures it. Its standard output goes to the file
    stdout when given (for tools that only write there), else nowhere."""
    wrapped = os.access(GNU_TIME, os.X_OK)
    with tempfile.TemporaryFile() as err, open(stdout or os.devnull, "wb") as out, \
            tempfile.NamedTemporaryFile("r") as peak:
        command = [GNU_TIME, "-f", "%M", "-o", peak.name, *argv] if wrapped else argv
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            err.seek(0)
            raise RunError(proc.returncode, argv, stderr=err.read(4000).decode(errors="replace"))
        # GNU time's last line is the figure (a line about the exit comes first).
        peak_kib = int(peak.read().split()[-1]) if wrapped else usage.ru_maxrss
    return Sample(wall, usage.ru_utime + usage.ru_stime, peak_kib)


def _status_kib(field):
    with open("/proc/self/status") as status:
        return int(re.search(rf"^{field}:\s+(\d+) kB", status.read(), re.M).group(1))


def _reset_peak():
    """Sets VmHWM back to the current resident set; False where not allowed."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def call(fn, *args, **kwargs):
    """Calls fn(*args, **kwargs) once and measures it: (its result, Sample)."""
    tracked = _reset_peak()
    before = _status_kib("VmRSS") if tracked else 0
    cpu = time.process_time()
    start = time.perf_counter()
    result = fn(*args, **kwargs)
    wall = time.perf_counter() - start
    cpu = time.process_time() - cpu
    peak = max(_status_kib("VmHWM") - before, 0) if tracked else None
    return result, Sample(wall, cpu, peak)


def interleave(variants, rounds, runs=None):
    """Runs each variant rounds times, interleaved; returns {name: [results]}.

    variants maps a name to a function of no arguments, whose result (a
    Sample, or anything the caller wants, such as a pair of Samples) is
    collected in round order, so that the i-th results of two variants come
    from the same round. runs optionally maps a name to a smaller number of
    rounds for that variant (slow settings), which takes part in the first
    ones only."""
    names = list(variants)
    results = {name: [] for name in names}
    for r in range(rounds):
        for name in names if r % 2 == 0 else reversed(names):
            if r < (runs or {}).get(name, rounds):
                results[name].append(variants[name]())
    return results


def spread(values):
    """Spread (median, smallest, largest) of a non-empty list of figures."""
    values = list(values)
    return Spread(statistics.median(values), min(values), max(values))


def ratio(ref, new):
    """How many times faster new is than ref, from figures where lower is
    better (seconds) measured in the same rounds: the spread of ref/new
    over the rounds."""
    return spread(r / max(n, 1e-9) for r, n in zip(ref, new, strict=True))


def peak(samples):
    """The largest peak memory of some samples in KiB, None if unknown."""
    known = [s.peak_kib for s in samples if s.peak_kib is not None]
    return max(known) if known else None


BIG_PHOTOGRAPH = "photo_2223x1500.ppm"


def big_photograph(image_tool, corpus, workdir):
    """The path of the benchmarks' big photograph, about 10 MB: the corpus's
    motorcycle_right (741 x 500) tiled 3 x 3 by image_tool
    (fsecodec_bench_image), made in the existing folder workdir unless it is
    there already."""
    big = os.path.join(workdir, BIG_PHOTOGRAPH)
    if not os.path.exists(big):
        subprocess.run([image_tool, os.path.join(corpus, "motorcycle_right.ppm"), "3", big], check=True)
    return big
