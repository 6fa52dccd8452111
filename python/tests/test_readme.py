"""The Python guide's examples (doc/python.md) run as written."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

GUIDE = pathlib.Path(__file__).resolve().parents[2] / "doc" / "python.md"


def _examples():
    return re.findall(r"^```python\n(.*?)^```", GUIDE.read_text(), re.S | re.M)


EXAMPLES = _examples()


def test_the_guide_has_examples():
    assert len(EXAMPLES) >= 3


@pytest.mark.parametrize("code", EXAMPLES, ids=[f"example {n + 1}" for n in range(len(EXAMPLES))])
def test_guide_example_runs(code, tmp_path, sample_ppm):
    # The examples are run in a directory that holds photo.ppm, as the guide says.
    shutil.copy(sample_ppm, tmp_path / "photo.ppm")
    result = subprocess.run(
        [sys.executable, "-c", code],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)},
    )
    assert result.returncode == 0, result.stderr
