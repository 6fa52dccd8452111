#!/usr/bin/env bash
# Builds the three programs and runs them on a bundled sample image, showing
# the compressed sizes and checking that both codecs restore it exactly.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
# The build needs xxhash.h, installed from Debian's packages when missing.
source tests/need.sh
need /usr/include/xxhash.h libxxhash-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target cmenc cmdec fsecodec >/dev/null

image=${1:-tests/data/sample/chelsea.ppm}
bin=build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size() { stat -c %s "$1"; }
now() { date +%s.%N; }
# Seconds between two timestamps, and bits per pixel of a file for the image.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
pixels=$(head -c 64 "$image" | tr -s ' \n' '  ' | awk '{ print $2 * $3 }')
ratio() { awk -v s="$1" -v r="$(size "$image")" 'BEGIN { printf "%.2f", r / s }'; }
bpp() { awk -v s="$1" -v p="$pixels" 'BEGIN { printf "%.3f", p ? s * 8 / p : 0 }'; }

report() {  # name, compressed file, restored file, encode seconds, decode seconds
    local verdict="restored exactly"
    cmp -s "$image" "$3" || verdict="MISMATCH"
    printf '%-10s %9d bytes  %6s bpp  %5s:1  encode %6ss  decode %6ss  %s\n' \
        "$1" "$(size "$2")" "$(bpp "$(size "$2")")" "$(ratio "$(size "$2")")" "$4" "$5" "$verdict"
    [ "$verdict" = "restored exactly" ]
}

echo "input      $(size "$image") bytes  ($image, $pixels pixels, 24 bpp raw)"

t0=$(now); "$bin/cmenc" "$image" "$work/img.cm"
t1=$(now); "$bin/cmdec" "$work/img.cm" "$work/img.cm.ppm"
t2=$(now)
report cmenc "$work/img.cm" "$work/img.cm.ppm" "$(elapsed "$t0" "$t1")" "$(elapsed "$t1" "$t2")"

t0=$(now); "$bin/fsecodec" c "$image" "$work/img.fsc"
t1=$(now); "$bin/fsecodec" d "$work/img.fsc" "$work/img.fsc.ppm"
t2=$(now)
report fsecodec "$work/img.fsc" "$work/img.fsc.ppm" "$(elapsed "$t0" "$t1")" "$(elapsed "$t1" "$t2")"
