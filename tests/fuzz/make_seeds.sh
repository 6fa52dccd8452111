#!/usr/bin/env bash
# Rebuilds the seed corpora in corpus/ from the fixtures in tests/data and
# from small files run through the programs of a normal build:
#   tests/fuzz/make_seeds.sh BUILD_DIR
# Kept small (a few hundred KB in all): the fuzzer grows its own corpus in
# the build directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../data
bin=$(cd "$1" && pwd)/bin
corpus=$here/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$corpus"
while read -r t; do
    mkdir -p "$corpus/$t"
done < "$here/targets.txt"

# Small inputs of every kind the programs meet.
printf 'P6\n3 2\n255\n' > "$work/small.ppm"
tail -c 18 "$data/cm-golden/example9x9.ppm" >> "$work/small.ppm"
printf 'P6\n3\n2\n255\n' > "$work/lf.ppm"; tail -c 18 "$data/cm-golden/example9x9.ppm" >> "$work/lf.ppm"
printf 'P6\n3 2\n65535\n' > "$work/deep.ppm"; tail -c 36 "$data/cm-golden/example9x9.ppm" >> "$work/deep.ppm"
printf 'P6\n# comment\n3 2\n255\n' > "$work/comment.ppm"; tail -c 18 "$data/cm-golden/example9x9.ppm" >> "$work/comment.ppm"
printf 'P6\n1: 1\n255\nabc' > "$work/digits.ppm"
printf 'P6\n3 2\n255\nshort' > "$work/short.ppm"
printf 'Plain text stored as data: abababababababab.\n' > "$work/text.txt"
head -c 600 "$data/fse-vectors/p11-all-256-values.in" > "$work/bytes.bin"
: > "$work/empty"
cp "$data/cm-golden/example9x9.ppm" "$work/example9x9.ppm"
ppms="small lf deep comment digits short example9x9"

for f in $ppms; do cp "$work/$f.ppm" "$corpus/cm_ppm/$f.ppm"; cp "$work/$f.ppm" "$corpus/fsecodec_ppm/$f.ppm"; done
cp "$work/text.txt" "$work/empty" "$corpus/fsecodec_ppm/"

# cmdec: golden containers, whole and cut inside every field and the coded
# data, and data-kind containers of small inputs.
cp "$data/cm-golden/example9x9.cm" "$corpus/cmdec/example9x9.cm"
for n in 1 2 3 4 8 40 100; do head -c $n "$data/cm-golden/example9x9.cm" > "$corpus/cmdec/example9x9.cut$n.cm"; done
head -c 300 "$data/cm-golden/w64_phu1or_alfann24_srgb8.cm" > "$corpus/cmdec/w64.cut300.cm"
for f in small.ppm deep.ppm comment.ppm text.txt bytes.bin empty; do
    "$bin/cmenc" "$work/$f" "$work/$f.cm"
    cp "$work/$f.cm" "$corpus/cmdec/$f.cm"
    # The LZW payload after the kind byte.
    if [ "$(head -c 1 "$work/$f.cm")" = e ]; then tail -c +2 "$work/$f.cm" > "$corpus/lzw/$f.lzw"; fi
done
cp "$work/text.txt" "$work/bytes.bin" "$corpus/lzw/"

# cm_banded: banded containers of small images, whole and cut in the table
# and in a band.
for bands in 1 2 3; do
    "$bin/cmenc" --bands $bands "$work/example9x9.ppm" "$corpus/cm_banded/example9x9.b$bands.cm"
done
"$bin/cmenc" --bands 2 "$work/small.ppm" "$corpus/cm_banded/small.b2.cm"
for n in 5 20 60; do head -c $n "$corpus/cm_banded/example9x9.b3.cm" > "$corpus/cm_banded/example9x9.b3.cut$n.cm"; done

# arith: coded bytes of a real image stream (read as probability/bit pairs
# and as a coded stream).
tail -c +4 "$data/cm-golden/example9x9.cm" > "$corpus/arith/example9x9.coded"
head -c 512 "$data/cm-golden/w64_phu1or_alfann24_srgb8.cm" > "$corpus/arith/w64.head"

# FSE: small vector pieces, and their blocks behind a two-byte capacity.
for v in p01-worked-example p02-two-bytes p03-one-value p06-lowprob-4096 p07-secondary-method p08-header-zero-runs p09-small-odd-9 p12-size-2049; do
    cp "$data/fse-vectors/$v.in" "$corpus/fse_roundtrip/$v.in"
    if [ -f "$data/fse-vectors/$v.out" ]; then
        size=$(stat -c %s "$data/fse-vectors/$v.in")
        printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))" > "$corpus/fse_decompress/$v.blk"
        cat "$data/fse-vectors/$v.out" >> "$corpus/fse_decompress/$v.blk"
    fi
done

# fsecodec: golden containers of a 64x64 photograph (both modes) and
# containers of small inputs written by fsecodec itself.
cp "$data/fsecodec-golden/w64_Nikon-D3-14bit_srgb8.fsc" "$data/fsecodec-golden/w64_Nikon-D3-14bit_srgb8.astro.fsc" "$corpus/fsecodec_decompress/"
head -c 2000 "$data/fsecodec-golden/w64_Nikon-D3-14bit_srgb8.fsc" > "$corpus/fsecodec_decompress/w64.cut2000.fsc"
for f in example9x9.ppm small.ppm deep.ppm text.txt; do
    rm -f "$work/$f.fsc" "$work/astro-$f.fsc"
    "$bin/fsecodec" c "$work/$f" "$work/$f.fsc"
    cp "$work/$f" "$work/astro-$f"
    "$bin/fsecodec" c "$work/astro-$f" "$work/astro-$f.fsc"
    cp "$work/$f.fsc" "$work/astro-$f.fsc" "$corpus/fsecodec_decompress/"
done
du -sh "$corpus"
