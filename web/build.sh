#!/usr/bin/env bash
# Builds the library as WebAssembly with Emscripten and lays out the site in
# build-web/site/: the page (web/site/) and, in ppmcodecs/, the JavaScript
# module with the compiled library, which is also packed as an npm package
# (build-web/ppmcodecs-web-VERSION.tgz). Any static file server can serve the
# site; it loads nothing from elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-web

# Debian's emcc runs its JavaScript optimizer with the Node.js on the PATH,
# which finds Debian's acorn module only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

mkdir -p "$out"
# Every source with WebAssembly's 128-bit vectors, which the compiler uses
# for the portable loops.
emcmake cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-msimd128 -DBUILD_TESTING=OFF \
    -DPPMCODECS_BENCHMARKS=OFF -DPPMCODECS_PYTHON=OFF > "$out/cmake.log" 2>&1 || {
    cat "$out/cmake.log"
    exit 1
}
cmake --build "$out/cmake" --target ppmcodecs_wasm -j"$(nproc 2> /dev/null || echo 2)"

site=$out/site
rm -rf "$site"
mkdir -p "$site/ppmcodecs"
cp web/site/* "$site/"
cp web/module/* "$site/ppmcodecs/"
cp "$out/cmake/wasm/ppmcodecs-core.js" "$out/cmake/wasm/ppmcodecs-core.wasm" "$out/cmake/wasm/ppmcodecs-layout.js" \
    "$site/ppmcodecs/"
# The package has the library's version, which the public header states.
version=$(sed -n 's/^#define PPMC_VERSION_STRING "\(.*\)"$/\1/p' include/ppmcodecs/ppmcodecs.h)
sed -i "s/\"version\": \"[^\"]*\"/\"version\": \"$version\"/" "$site/ppmcodecs/package.json"
rm -f "$out"/ppmcodecs-web-*.tgz
if command -v npm > /dev/null 2>&1; then
    (cd "$out" && npm pack --silent "./site/ppmcodecs" > /dev/null)
fi
echo "site: $site (serve it with: python3 -m http.server -d $site)"
