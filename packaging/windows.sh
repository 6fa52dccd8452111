#!/usr/bin/env bash
# Builds the Windows x86-64 release with Debian's mingw-w64 cross compiler and
# packs it: cmenc.exe, cmdec.exe, fsecodec.exe and ppmcodecs.dll (bin/), the
# DLL's import library (lib/), the public header (include/), the README and
# the licence, in ppmcodecs-VERSION-windows-x86_64.zip at the top of the
# clone. The programs carry the compiler's runtime: they need no DLL beyond
# the system's.
# Usage: packaging/windows.sh   (builds in build-windows/, which the Windows
# tests, tests/windows/run.sh, share)
set -euo pipefail
cd "$(dirname "$0")/.."

source tests/need.sh
need cmake cmake x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix zip zip

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPPMCODECS_BENCHMARKS=OFF -DPPMCODECS_PYTHON=OFF "${launcher[@]}" > /dev/null
cmake --build build-windows -j2 --target cmenc cmdec fsecodec ppmcodecs_shared

version=$(sed -n 's/^#define PPMC_VERSION_STRING "\(.*\)"/\1/p' include/ppmcodecs/ppmcodecs.h)
name=ppmcodecs-$version-windows-x86_64
stage=build-windows/package/$name
rm -rf "$stage" "$name.zip"
mkdir -p "$stage/bin" "$stage/lib" "$stage/include"
cp build-windows/bin/cmenc.exe build-windows/bin/cmdec.exe build-windows/bin/fsecodec.exe \
    build-windows/bin/ppmcodecs.dll "$stage/bin/"
cp build-windows/lib/api/libppmcodecs.dll.a "$stage/lib/"
cp -r include/ppmcodecs "$stage/include/"
cp README.md "$stage/"
licences=$(ls LICENSE* LICENCE* COPYING* 2> /dev/null || true)
if [ -n "$licences" ]; then
    cp $licences "$stage/"
else
    echo "packaging/windows.sh: no licence file (LICENSE, COPYING) in the clone to pack" >&2
fi
x86_64-w64-mingw32-strip "$stage"/bin/*
(cd build-windows/package && zip -qr -X "../../$name.zip" "$name")
echo "$name.zip"
