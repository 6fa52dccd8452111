"""Builds the Python package ppmcodecs for pip and `python3 -m build`.

The compiled module ppmcodecs._ppmcodecs is the project's CMake target
_ppmcodecs: this file configures the CMake build, builds that one target and
copies the module into the package, so that the C++ sources and their flags
are listed in CMake alone. The pure-Python files are found under python/, and
the version is read from the library's header. The metadata is in
pyproject.toml.

Environment:
  PPMCODECS_CMAKE_BUILD_DIR  an existing CMake build directory to build the
      module in (configured for this interpreter), instead of a fresh one
      under the setuptools build directory; the setuptools build files go
      there too.
  CMAKE_ARGS  more arguments for configuring a fresh CMake build.
  CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: all processors).
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, find_packages, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
HEADER = ROOT / "include" / "ppmcodecs" / "ppmcodecs.h"


def header_version():
    """MAJOR.MINOR.PATCH from the PPMC_VERSION_ macros of the library's header."""
    text = HEADER.read_text()
    parts = [re.search(rf"^#define PPMC_VERSION_{part} (\d+)\s*$", text, re.M) for part in ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise RuntimeError(f"no PPMC_VERSION_MAJOR/MINOR/PATCH in {HEADER}")
    return ".".join(part[1] for part in parts)


def given_cmake_build_dir():
    path = os.environ.get("PPMCODECS_CMAKE_BUILD_DIR")
    return pathlib.Path(path).resolve() if path else None


class CleanBuild(build):
    """Starts each build from an empty build/lib, which becomes the wheel
    whole: a file since removed from python/ would stay in it otherwise."""

    def run(self):
        shutil.rmtree(self.build_lib, ignore_errors=True)
        super().run()


class CMakeBuildExt(build_ext):
    """Builds each extension as the CMake target of its last name."""

    def build_extension(self, ext):
        # A given build directory is used as it was configured; the own one is
        # configured again each time, for the interpreter running this.
        build_dir = given_cmake_build_dir()
        if build_dir is None or not (build_dir / "CMakeCache.txt").is_file():
            build_dir = build_dir or pathlib.Path(self.build_temp).resolve() / "cmake"
            self.configure(build_dir)
        target = ext.name.rpartition(".")[2]
        command = ["cmake", "--build", str(build_dir), "--target", target]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            command += ["-j", str(os.cpu_count() or 1)]
        try:
            subprocess.run(command, check=True)
        except subprocess.CalledProcessError:
            raise RuntimeError(
                f"building the CMake target {target} in {build_dir} failed; when CMake said "
                "'Python module not built', install what it names"
            ) from None
        # The module is built beside the package's files in <build>/python/.
        built = build_dir / "python" / pathlib.Path(*ext.name.split(".")[:-1]) / (target + self.suffix())
        if not built.is_file():
            raise RuntimeError(
                f"{built} was not built: the CMake build in {build_dir} makes the module for another "
                f"interpreter than {sys.executable} (configure it with -DPython3_EXECUTABLE={sys.executable})"
            )
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, destination)

    @staticmethod
    def suffix():
        return sysconfig.get_config_var("EXT_SUFFIX")

    @staticmethod
    def configure(build_dir):
        # Only the module is wanted: no tests or benchmarks, whose libraries
        # need not be installed. The module is built for this interpreter.
        command = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_TESTING=OFF",
            "-DPPMCODECS_BENCHMARKS=OFF",
            "-DPPMCODECS_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        # pybind11 installed for Python (as a build isolation installs it)
        # carries its CMake package; a system-wide one is found by CMake.
        try:
            import pybind11
        except ImportError:
            pass
        else:
            if (pathlib.Path(pybind11.get_cmake_dir()) / "pybind11Config.cmake").is_file():
                command.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        if shutil.which("ccache") and "COMPILER_LAUNCHER" not in os.environ.get("CMAKE_ARGS", ""):
            command.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
        subprocess.run(command + shlex.split(os.environ.get("CMAKE_ARGS", "")), check=True)


def build_base():
    # Not build/ itself: that is where the project's CMake build usually is,
    # and setuptools would copy all of build/lib/ into the wheel.
    given = given_cmake_build_dir()
    base = given / "python-package" if given else ROOT / "build" / "python-package"
    base.mkdir(parents=True, exist_ok=True)
    return os.path.relpath(base, ROOT)


BUILD_BASE = build_base()
setup(
    version=header_version(),
    package_dir={"": "python"},
    packages=find_packages("python", include=["ppmcodecs", "ppmcodecs.*"]),
    ext_modules=[Extension("ppmcodecs._ppmcodecs", sources=[])],
    cmdclass={"build": CleanBuild, "build_ext": CMakeBuildExt},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
