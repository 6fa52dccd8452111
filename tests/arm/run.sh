#!/usr/bin/env bash
# Cross-compiles the CM image model and fsecodec's codec steps with their tests
# for AArch64 with Debian's toolchain and runs them under qemu-user: the
# 128-bit kernels on NEON and the portable ones against the kernel tests, the
# golden containers and the golden trace, with the model's other unit and
# round-trip tests. A check of correctness only; qemu says nothing about speed.
# Usage: tests/arm/run.sh [GTEST_FILTER]   (builds in build-arm/)
set -euo pipefail
cd "$(dirname "$0")/../.."

# A missing command or file installs its Debian package.
source tests/need.sh
need cmake cmake aarch64-linux-gnu-g++ g++-aarch64-linux-gnu qemu-aarch64 qemu-user \
    /usr/src/googletest/CMakeLists.txt googletest

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S tests/arm -B build-arm -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" > /dev/null
cmake --build build-arm -j2 --target model_tests fsecodec_kernel_tests
for tests in model_tests fsecodec_kernel_tests; do
    qemu-aarch64 -L /usr/aarch64-linux-gnu "build-arm/$tests" --gtest_filter="${1:-*}"
done
