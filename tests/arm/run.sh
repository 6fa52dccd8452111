#!/usr/bin/env bash
# Cross-compiles the whole project for AArch64 with Debian's toolchain and
# runs its release test suites under qemu-user: both codecs with their NEON
# and portable kernels, the coders, the public API and the programs against
# the golden data. A check of correctness only; qemu says nothing about speed.
#   tests/arm/run.sh [CTEST_ARGUMENT...]   (builds in build-arm/)
# Left out:
# - the whole-corpus tests (label corpus): hours under the emulator; the
#   golden containers and round trips run the same code;
# - the install tests (label install): they build programs for this machine
#   against the library;
# - the death tests and CmdecHostile.ImageHeaderFieldsAndSizes: they fork the
#   emulated process, which qemu-user does not survive when it has threads,
#   or start the test program again, which the kernel cannot do without
#   binfmt_misc, or cap the address space, which binds the emulator rather
#   than the program; what they check is portable code, run by the native
#   and sanitizer builds;
# - FseApi.ProgramOnOneProcessorWritesWhatItWritesOnAll and
#   CmencBands.SameFileOnAnyProcessorsAndRoundTrip: they start the programs
#   through this machine's taskset, which cannot run an AArch64 program; the
#   same bytes on every thread count are checked here by
#   FseApi.EveryThreadCountGivesTheSameBytes* and the banded library tests;
# - ImageKind.HeaderFormsAndTrailingBytes: a CM round trip of a 640x480
#   image per header form, a quarter of an hour under the emulator, for
#   header parsing that is portable code (the golden containers and round
#   trips still run the programs here).
# - the fuzz targets' replays (fuzz_replay_*): minutes each under the
#   emulator; they replay portable parsing code, natively and under the
#   sanitizers in every run.
# Python and the browser are not built: Debian's python3 and Chromium here are
# x86-64 programs that cannot load an AArch64 module.
# Compilations go through ccache, whose cache is in the user's home, so a
# fresh clone on the same machine compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

# A missing command or file installs its Debian package.
source tests/need.sh
need cmake cmake aarch64-linux-gnu-g++ g++-aarch64-linux-gnu qemu-aarch64 qemu-user \
    /usr/src/googletest/CMakeLists.txt googletest ccache ccache xz xz-utils

build=$root/build-arm
toolchain=$root/cmake/aarch64-linux-gnu.cmake
# Paths under the checkout are hashed relative to it, so clones share hits.
export CCACHE_BASEDIR=$root
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# GoogleTest for AArch64 from Debian's sources, installed into the build
# directory where the project's find_package(GTest) finds it.
gtest=$build/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" "${launcher[@]}" > /dev/null
    cmake --build "$build/googletest-build" -j2 > /dev/null
    cmake --install "$build/googletest-build" > /dev/null
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DGTest_DIR="$gtest/lib/cmake/GTest" -DPPMCODECS_BENCHMARKS=OFF -DPPMCODECS_PYTHON=OFF \
    "${launcher[@]}" > /dev/null
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2 -LE "corpus|install" \
    -E "DeathTest|^fuzz_replay_|^CmdecHostile\.ImageHeaderFieldsAndSizes$|^FseApi\.ProgramOnOneProcessor|^CmencBands\.SameFileOnAnyProcessors|^ImageKind\.HeaderFormsAndTrailingBytes$" "$@"
