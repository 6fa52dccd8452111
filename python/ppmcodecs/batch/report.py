"""Progress while the batch command runs, and its summary at the end."""

import json
import sys
import time

from tqdm import tqdm

from .plan import show
from .task import CHANGED, CODED, EXTRA, FAILED, INTACT, MISSING, SKIPPED, UNDECODABLE

NOT_DONE = "not done"
OUTCOMES = {
    "compress": (CODED, SKIPPED, FAILED, NOT_DONE),
    "decompress": (CODED, SKIPPED, FAILED, NOT_DONE),
    "verify": (INTACT, MISSING, EXTRA, CHANGED, UNDECODABLE, NOT_DONE),
}
GOOD = {CODED, SKIPPED, INTACT}

_PLAIN_INTERVAL = 10.0  # seconds between progress lines when stderr is not a terminal
_BAR_INTERVAL = 0.2  # seconds between redraws of the bar for the rows of a file


def _size(n):
    return tqdm.format_sizeof(n, "B")


class Progress:
    """A tqdm bar on a terminal, a line every _PLAIN_INTERVAL seconds otherwise.

    Counts input bytes, with the coded part of the files in progress; a
    skipped file leaves the total instead of advancing it, so the rate and
    the time left describe the coding actually done.
    """

    def __init__(self, mode, files, total_bytes, stream=None):
        self.stream = stream if stream is not None else sys.stderr
        self.mode = mode
        self.files, self.done_files = files, 0
        self.total, self.done = total_bytes, 0
        self.partial = {}  # job index -> bytes coded so far of a file in progress
        self.start = time.monotonic()
        self.last_line = self.last_draw = self.start
        self.bar = None
        if _isatty(self.stream):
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

    def moved(self, index, size, fraction):
        self.partial[index] = int(size * fraction)
        now = time.monotonic()
        if now - self.last_draw >= _BAR_INTERVAL:
            self.last_draw = now
            self._draw()
        self.tick()

    def finished(self, index, size, skipped):
        self.partial.pop(index, None)
        self.done_files += 1
        if skipped:
            self.total -= size
        else:
            self.done += size
        self._draw()

    def _draw(self):
        if self.bar is not None:
            self.bar.total = self.total
            self.bar.n = self.done + sum(self.partial.values())
            self.bar.set_postfix_str(f"{self.done_files}/{self.files} files", refresh=False)
            self.bar.refresh()

    def announce(self, where):
        if self.bar is None:
            print(f"{self.mode}: {self.files} files, {_size(self.total)}, {where}", file=self.stream, flush=True)

    def tick(self):
        now = time.monotonic()
        if self.bar is None and now - self.last_line >= _PLAIN_INTERVAL:
            self.last_line = now
            done = self.done + sum(self.partial.values())
            elapsed = now - self.start
            rate = done / elapsed if elapsed > 0 else 0.0
            left = f", about {tqdm.format_interval((self.total - done) / rate)} left" if rate > 0 else ""
            print(
                f"{self.mode}: {self.done_files}/{self.files} files, "
                f"{_size(done)}/{_size(self.total)}, {_size(rate)}/s{left}",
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


class Summary:
    """What became of every file, and the totals over those coded."""

    def __init__(self, mode):
        self.mode = mode
        self.files = []  # (shown path, outcome, reason)
        self.bytes_in = self.bytes_out = 0
        self.image_files = self.pixels = self.image_coded_bytes = 0
        self.notes = []

    def add(self, shown, outcome, reason="", record=None):
        self.files.append((shown, outcome, reason))
        if record is not None and outcome in (CODED, INTACT):
            self.bytes_in += record["bytes_in"]
            self.bytes_out += record["bytes_out"]
            if record["pixels"]:
                self.image_files += 1
                self.pixels += record["pixels"]
                coded = record["bytes_out"] if self.mode == "compress" else record["bytes_in"]
                self.image_coded_bytes += coded

    def counts(self):
        counts = dict.fromkeys(OUTCOMES[self.mode], 0)
        for _, outcome, _ in self.files:
            counts[outcome] += 1
        return counts

    def failed(self):
        return any(outcome not in GOOD for _, outcome, _ in self.files)

    def write_json(self, wall, stream):
        """The summary as one JSON document."""
        document = {
            "command": self.mode,
            "counts": {k.replace(" ", "_"): v for k, v in self.counts().items()},
            "bytes_in": self.bytes_in,
            "bytes_out": self.bytes_out,
            "images": self.image_files,
            "pixels": self.pixels,
            "wall_seconds": round(wall, 3),
            "notes": self.notes,
            "files": [
                dict({"path": show(shown), "outcome": outcome}, **({"reason": reason} if reason else {}))
                for shown, outcome, reason in sorted(self.files)
            ],
        }
        json.dump(document, stream)
        stream.write("\n")
        stream.flush()

    def write_text(self, wall, stream):
        """The summary for people."""

        def say(text=""):
            print(text, file=stream)

        counts = self.counts()
        if self.mode == "verify":
            say("verify: " + ", ".join(f"{n} {outcome}" for outcome, n in counts.items() if n or outcome != NOT_DONE))
        else:
            not_done = f", {counts[NOT_DONE]} not done (interrupted)" if counts[NOT_DONE] else ""
            say(
                f"{self.mode}: {counts[CODED]} coded, {counts[SKIPPED]} skipped (output exists), "
                f"{counts[FAILED]} failed{not_done}"
            )
            if self.mode == "compress":
                plain, packed = self.bytes_in, self.bytes_out
            else:
                plain, packed = self.bytes_out, self.bytes_in
            ratio = f"{plain / packed:.3f}" if packed else "-"
            say(
                f"  bytes: {_size(self.bytes_in)} in, {_size(self.bytes_out)} out, "
                f"ratio {ratio} (uncompressed/compressed)"
            )
            if self.pixels:
                bpp = 8.0 * self.image_coded_bytes / self.pixels
                say(f"  images: {self.image_files} files, {self.pixels} pixels, {bpp:.4f} bits per pixel")
            else:
                say("  images: none coded")
            rate = plain / wall if wall > 0 else 0.0
            say(f"  time: {wall:.2f} s wall, {_size(rate)}/s (uncompressed)")
        for note in self.notes:
            say(f"  note: {note}")
        problems = sorted(item for item in self.files if item[1] not in GOOD | {NOT_DONE})
        if problems:
            say("failed:" if self.mode != "verify" else "problems:")
            for shown, outcome, reason in problems:
                say(f"  {show(shown)}: {reason}" if outcome == FAILED else f"  {show(shown)}: {outcome}: {reason}")
        stream.flush()
