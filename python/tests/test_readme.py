"""The README's Python examples run as written."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def _examples():
    text = README.read_text()
    section = re.search(r"^## Python\n(.*?)(?=^## )", text, re.S | re.M)
    assert section, "the README has no Python section"
    return re.findall(r"^```python\n(.*?)^```", section[1], re.S | re.M)


EXAMPLES = _examples()


def test_the_readme_has_examples():
    assert len(EXAMPLES) >= 3


@pytest.mark.parametrize("code", EXAMPLES, ids=[f"example {n + 1}" for n in range(len(EXAMPLES))])
def test_readme_example_runs(code, tmp_path, sample_ppm):
    # The examples are run in a directory that holds photo.ppm, as the README says.
    shutil.copy(sample_ppm, tmp_path / "photo.ppm")
    result = subprocess.run(
        [sys.executable, "-c", code],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)},
    )
    assert result.returncode == 0, result.stderr
