#!/usr/bin/env bash
# The Windows x86-64 build and its tests under Wine: the project cross-built
# with Debian's mingw-w64 compiler (GoogleTest from Debian's sources), every
# ctest suite run through Wine (the programs' tests, the golden containers,
# the hostile inputs, the CLI statuses, the install check with a C program
# against ppmcodecs.dll, non-ASCII paths), then the .exe programs compared
# with the Linux ones of build/ on the golden data and the corpus in
# ../shared (skipped, with a message, when it is absent).
# Usage: tests/windows/run.sh [CTEST_ARGS...]   (builds in build-windows/;
# needs the Linux programs in build/bin for the comparison)
set -euo pipefail
cd "$(dirname "$0")/../.."

source tests/need.sh
need cmake cmake x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix wine wine64 \
    /usr/src/googletest/CMakeLists.txt googletest zip zip

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPPMCODECS_BENCHMARKS=OFF -DPPMCODECS_PYTHON=OFF "${launcher[@]}" > /dev/null
cmake --build build-windows -j2

# The Wine prefix lives in the build directory and is kept between runs:
# creating it takes a minute. One server for the whole run saves starting
# one for every test program.
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init > /dev/null 2>&1
# wineboot leaves its server running for a few seconds, and a second server
# cannot start beside it: the persistent one starts once it has gone.
wineserver --wait
wineserver --persistent
# The first program under a new server starts Wine's own services; once, a
# test program listing its tests then outlived the listing's time limit. A
# first program of Wine's own takes that start before any test is listed.
timeout 300 wine cmd /c exit > /dev/null 2>&1 < /dev/null || true
trap 'wineserver --kill' EXIT
status=0
# A test program Wine fails to start ends with status -1 before it runs a
# line (seen right after the server starts); such a test gets one more try.
# A test that fails on its own merits fails both tries.
ctest --test-dir build-windows --output-on-failure -j2 --repeat until-pass:2 "$@" || status=1

shared=$(cd .. && pwd)/shared
if [ ! -d "$shared/corpus" ]; then
    echo "tests/windows/run.sh: $shared/corpus is absent; the comparison with Linux uses tests/data only" >&2
    data=(tests/data/cm-golden tests/data/fsecodec-golden tests/data/sample)
else
    data=("$shared/corpus" "$shared/cm-golden" "$shared/fsecodec-golden" "$shared/fse-vectors" tests/data/sample)
fi
if [ -x build/bin/cmenc ] && [ -x build/bin/fsecodec ]; then
    tests/windows/compare_with_linux.sh build/bin build-windows/bin build-windows/compare "${data[@]}" || status=1
else
    echo "tests/windows/run.sh: no Linux programs in build/bin; build them first for the comparison" >&2
    status=1
fi
exit $status
