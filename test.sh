#!/usr/bin/env bash
# Builds everything and runs every test: the release build, the Debian
# packages, the build for 64-bit ARM under qemu, the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a few seconds of every
# fuzz target and of the Python decoders' fuzz run (FUZZ_SECONDS, 0 to skip).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# What the build and the checks need, installed from Debian's packages when a
# command or file is missing.
source tests/need.sh
need cmake cmake g++ g++ clang-format clang-format /usr/include/xxhash.h libxxhash-dev \
    /usr/include/gtest/gtest.h libgtest-dev /usr/include/benchmark/benchmark.h libbenchmark-dev \
    /usr/bin/python3-config python3-dev /usr/lib/python3/dist-packages/numpy python3-numpy \
    /usr/lib/python3/dist-packages/PIL python3-pil /usr/lib/python3/dist-packages/pybind11 python3-pybind11 \
    /usr/include/pybind11/pybind11.h pybind11-dev /usr/lib/python3/dist-packages/pytest python3-pytest \
    /usr/lib/python3/dist-packages/tqdm python3-tqdm /usr/lib/python3/dist-packages/dask python3-dask \
    /usr/lib/python3/dist-packages/distributed python3-distributed \
    /usr/lib/python3/dist-packages/setuptools python3-setuptools /usr/lib/python3/dist-packages/wheel python3-wheel \
    /usr/lib/python3/dist-packages/build python3-build /usr/share/python-wheels python3-venv

# One layout for every C and C++ source: a file clang-format would change
# fails the run before anything is built.
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The Python package, with Debian's interpreter (the one the module is built
# for), against the programs of the same build. No tests found is a failure.
PYTHONPATH=$PWD/build/python PPMCODECS_BIN_DIR=$PWD/build/bin \
    /usr/bin/python3 -m pytest -q -o cache_dir="$PWD/build/pytest-cache" python/tests
# The benchmarks' measuring module and report generator (nothing timed).
/usr/bin/python3 -m pytest -q -o cache_dir="$PWD/build/pytest-cache" bench/tests
# The WebAssembly build (web/build.sh) and its page in headless Chromium,
# whose files must be those of the same build's programs. Skipped, with a
# message, only when the packages cannot be installed.
if need emcc emscripten chromium chromium chromedriver chromium-driver \
    /usr/lib/python3/dist-packages/selenium python3-selenium; then
    web/build.sh
    PPMCODECS_BIN_DIR=$PWD/build/bin \
        /usr/bin/python3 -m pytest -q -o cache_dir="$PWD/build/pytest-cache" tests/web
else
    echo "test.sh: skipping the browser tests: emscripten, chromium, chromium-driver or python3-selenium" \
        "could not be installed" >&2
fi

# The Debian packages (tools/make_deb.sh), unpacked and checked, lintian
# included.
need lintian lintian dpkg-shlibdeps dpkg-dev fakeroot fakeroot pkg-config pkg-config
tools/make_deb.sh > /dev/null
tests/install/check_deb.sh build-deb

# The whole library, its tests and the programs built for 64-bit ARM and run
# under qemu-user (tests/arm/run.sh installs its cross compiler and emulator).
tests/arm/run.sh

# The Windows build under Wine (tests/windows/run.sh): every ctest suite,
# and the .exe programs compared byte for byte with the Linux ones above.
tests/windows/run.sh

# A sanitizer report ends the program with status 86, which no test expects,
# and lands in build-asan/sanitizer-logs, which must stay free of reports.
# Reports go to files rather than standard error because the tests check that
# the programs print nothing. Allocations the C library would refuse return
# null as they do there. Leaks are not reported: the programs keep their
# buffers until exit by design (the fuzz targets do check for leaks). The
# corpus tests run the CM model over whole photographs, which takes hours under
# the sanitizers; they stay with the release build, as do the install test
# (programs built outside the project cannot load a sanitized library) and the
# Python tests (the interpreter is not instrumented, so it cannot load a
# sanitized module).
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$sanitize" \
    -DPPMCODECS_BENCHMARKS=OFF -DPPMCODECS_PYTHON=OFF
cmake --build build-asan -j"$jobs"
logs=$PWD/build-asan/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"
status=0
ASAN_OPTIONS=exitcode=86:detect_leaks=0:allocator_may_return_null=1:log_path=$logs/asan \
UBSAN_OPTIONS=exitcode=86:print_stacktrace=1:log_path=$logs/ubsan \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE "corpus|install" || status=1
if grep -l -E 'ERROR: |runtime error' "$logs"/* 2> /dev/null; then
    cat "$logs"/*
    status=1
fi
[ $status -eq 0 ] || exit 1

fuzz_seconds=${FUZZ_SECONDS:-5}
if [ "$fuzz_seconds" != 0 ]; then
    tests/fuzz/run.sh "$fuzz_seconds"
    # The Python module's decoders on mutated containers, in a child
    # process so that a crash is reported with its input.
    PYTHONPATH=$PWD/build/python /usr/bin/python3 python/tests/fuzz_decoders.py "$fuzz_seconds"
fi
