"""Fixtures shared by the Python tests: the built programs, the shared corpus
and the bundled sample image."""

import os
import pathlib

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
PROGRAMS = ("cmenc", "cmdec", "fsecodec")


@pytest.fixture(scope="session")
def bin_dir():
    """Directory of the built cmenc, cmdec and fsecodec (PPMCODECS_BIN_DIR, default build/bin)."""
    path = pathlib.Path(os.environ.get("PPMCODECS_BIN_DIR", REPO / "build" / "bin")).resolve()
    missing = [p for p in PROGRAMS if not os.access(path / p, os.X_OK)]
    if missing:
        pytest.skip(f"{', '.join(missing)} not found in {path}: build them or set PPMCODECS_BIN_DIR")
    return path


@pytest.fixture(scope="session")
def corpus_dir():
    """The image corpus in ../shared/corpus beside the repository."""
    path = REPO.parent / "shared" / "corpus"
    if not path.is_dir():
        pytest.skip(f"no image corpus at {path}")
    return path


@pytest.fixture(scope="session")
def sample_ppm():
    """The bundled 451 x 300 sample image."""
    return REPO / "tests" / "data" / "sample" / "chelsea.ppm"
