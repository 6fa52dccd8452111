#!/usr/bin/env bash
# Times the LZW fallback codec beside `compress` (package ncompress) on the
# same 10 MB inputs: corpus images concatenated, and random bytes.
# usage: bench/lzw/compare_compress.sh BUILD_DIR [SHARED_DIR]
set -euo pipefail
build=${1:?build directory}
shared=${2:-$(dirname "$0")/../../../shared}
tool=$build/bin/lzw_file
command -v compress >/dev/null || { echo "compress not installed (apt-get install ncompress)"; exit 1; }
[ -x "$tool" ] || { echo "build the lzw_file target first"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$((10 * 1024 * 1024))
if compgen -G "$shared/corpus/*.ppm" >/dev/null; then
    while [ "$(stat -c %s "$work/corpus" 2>/dev/null || echo 0)" -lt $size ]; do
        cat "$shared"/corpus/*.ppm >>"$work/corpus"
    done
    head -c $size "$work/corpus" >"$work/corpus.10M"
fi
head -c $size /dev/urandom >"$work/random.10M"

# CPU seconds (user + system) of the best of nine runs: steadier than the
# wall clock on a machine shared with other work.
best() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys
best = 1e9
for _ in range(9):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)  # compress exits 2 when its output is larger
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    best = min(best, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
print("%.3f" % best)
PY
}

printf '%-12s %10s %10s %10s %10s %8s %8s\n' input lzw_c compress_c lzw_d compress_d c_ratio d_ratio
for f in "$work"/*.10M; do
    name=$(basename "$f" .10M)
    # Every command runs through sh, so each side pays the same start-up.
    lc=$(best sh -c "'$tool' c '$f' '$f.lzw'")
    cc=$(best sh -c "compress -c < '$f' > '$f.Z'")
    ld=$(best sh -c "'$tool' d '$f.lzw' '$f.out'")
    cd=$(best sh -c "uncompress -c < '$f.Z' > '$f.unz'")
    cmp -s "$f" "$f.out" || { echo "$name: LZW round trip differs"; exit 1; }
    printf '%-12s %9ss %9ss %9ss %9ss %7.2fx %7.2fx   (sizes: lzw %s, compress %s)\n' "$name" "$lc" "$cc" "$ld" "$cd" \
        "$(echo "$cc $lc" | awk '{printf "%.2f", $1 / ($2 > 0 ? $2 : 0.001)}')" \
        "$(echo "$cd $ld" | awk '{printf "%.2f", $1 / ($2 > 0 ? $2 : 0.001)}')" \
        "$(stat -c %s "$f.lzw")" "$(stat -c %s "$f.Z")"
done
echo "ratio = compress time / lzw time (above 1: lzw faster)"
