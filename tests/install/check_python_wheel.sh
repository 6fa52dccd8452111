#!/usr/bin/env bash
# check_python_wheel.sh SOURCE_DIR BUILD_DIR PYTHON
# Makes the wheel of the Python package as `python3 -m build --wheel
# --no-isolation` does from a clone (the module built in BUILD_DIR's CMake
# build, which is up to date, instead of a fresh one), installs it into a fresh
# virtual environment that sees the system's packages, and checks it there,
# from a neutral directory: it holds the package's Python files and no others,
# imports from the environment and codes an image, and the module, Pillow and
# guide (doc/python.md) example tests pass against it.
# Exits 77 (skipped) when python3-build or python3-venv is missing.
set -u
source_dir=$1 build=$2 python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" -c 'import build, setuptools, wheel' 2> /dev/null ||
  { echo "skipped: $python has no build, setuptools or wheel (Debian: python3-build python3-wheel)"; exit 77; }
"$python" -m venv --system-site-packages "$work/venv" > "$work/venv.log" 2>&1 ||
  { cat "$work/venv.log"; echo "skipped: $python cannot make a virtual environment (Debian: python3-venv)"; exit 77; }

PPMCODECS_CMAKE_BUILD_DIR=$build "$python" -m build --wheel --no-isolation --outdir "$work/dist" "$source_dir" \
  > "$work/build.log" 2>&1 || { cat "$work/build.log"; echo "FAIL: python3 -m build --wheel"; exit 1; }
venv_python=$work/venv/bin/python
# No index: the dependencies come from the system's packages.
"$venv_python" -m pip install --no-index --disable-pip-version-check -q "$work"/dist/ppmcodecs-*.whl ||
  { echo "FAIL: the wheel does not install"; exit 1; }

cd "$work" || exit 1
"$venv_python" -c '
import pathlib, sys
import numpy as np
import ppmcodecs
installed = pathlib.Path(ppmcodecs.__file__).parent
assert installed.is_relative_to(sys.prefix), f"imported from {installed}, not from {sys.prefix}"
source = pathlib.Path(sys.argv[1]) / "python" / "ppmcodecs"
wanted = {str(p.relative_to(source)) for p in source.rglob("*.py")}
got = {str(p.relative_to(installed)) for p in installed.rglob("*.py")}
assert got == wanted, f"not in the wheel: {sorted(wanted - got)}, not in the source: {sorted(got - wanted)}"
image = np.random.default_rng(5).integers(0, 256, (7, 9, 3), dtype=np.uint8)
assert (ppmcodecs.cm_decode(ppmcodecs.cm_encode(image)) == image).all()
assert (ppmcodecs.fse_decode(ppmcodecs.fse_encode(image, astro=True)) == image).all()
print("wheel", ppmcodecs.__version__, "installed in", installed)
' "$source_dir" || { echo "FAIL: the installed wheel does not work"; exit 1; }

# The batch tests, which take longest, run against the build tree only.
tests=$source_dir/python/tests
PPMCODECS_BIN_DIR=$build/bin "$venv_python" -m pytest -q -p no:cacheprovider \
  "$tests/test_module.py" "$tests/test_pillow.py" "$tests/test_readme.py" ||
  { echo "FAIL: package tests against the installed wheel"; exit 1; }
