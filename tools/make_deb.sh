#!/usr/bin/env bash
# Makes the Debian packages from the install rules (cmake/package.cmake) in
# build-deb/: ppmcodecs_VERSION_amd64.deb and, when the Python module can be
# built for Debian's python3, python3-ppmcodecs_VERSION_amd64.deb.
#   tools/make_deb.sh && sudo apt-get install ./build-deb/ppmcodecs_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

# A missing command or file installs its Debian package.
source tests/need.sh
need cmake cmake g++ g++ dpkg-shlibdeps dpkg-dev fakeroot fakeroot

build=build-deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DPPMCODECS_BENCHMARKS=OFF > /dev/null
cmake --build "$build" -j2
rm -f "$build"/*.deb
# fakeroot: the files belong to root in the package whoever builds it.
(cd "$build" && fakeroot cpack -G DEB > cpack.log) || { cat "$build/cpack.log"; exit 1; }
ls "$PWD/$build"/*.deb
