#!/usr/bin/env bash
# run_report.sh [options] DIR
#
# Compresses every *.ppm in DIR with cmenc/cmdec, fsecodec (normal and astro
# mode) and every installed peer codec, checks each round trip pixel for
# pixel, and writes a markdown report and a plot of bits per pixel against
# throughput.
#
# Options:
#   -o OUTDIR  where benchmark.md, benchmark.png and benchmark.tsv go (default: docs/)
#   -n NAME    measure DIR as the further image set NAME: its results go to
#              OUTDIR/benchmark-NAME.md (a section that benchmark.md takes in
#              after the corpus's report), benchmark-NAME.png and
#              benchmark-NAME.tsv; the section's heading and text come from
#              DIR/README.md (first line "# Heading") when it exists
#   -b BUILD   build directory whose bin/ holds cmenc, cmdec, fsecodec and
#              jls_codec (default: build-report)
#   -r N       timed runs per image for ordinary settings (default 5)
#   -s N       timed runs per image for slow settings (default 3)
#   -m         slow settings are timed once, by the same run that measures
#              their peak memory (the tsv's runs column says 0)
#   -q         quick: one timed run everywhere (-r 1 -s 1)
#   -k         keep: settings not run this time (see -i, -x) keep their
#              results from the earlier run's tsv (per image set), so
#              "-k -i '^(cm|fse|fse-astro)$'" re-measures only our codecs
#              and "-k -i '^$'" only rewrites the report and the plot
#   -i REGEX   only settings whose id matches REGEX (ids: see -l)
#   -x REGEX   skip settings whose id matches REGEX
#   -l         list the settings and exit
#
# Peer codecs, netpbm, GNU time and gnuplot come from Debian's packages:
# bench/report/install_peers.sh installs them. The JPEG-LS driver is the
# CMake target jls_codec (built when libcharls-dev is installed).
set -uo pipefail
export LC_ALL=C

invocation="bench/report/run_report.sh $(printf '%q ' "$@")"
invocation=${invocation% }
script_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$script_dir/../.." && pwd)
out_dir=$repo/docs
build=$repo/build-report
runs=5
slow_runs=3
include=''
exclude=''
list_only=0
keep=0
set_name=''
merge_slow=0

usage() { sed -n '2,33p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
while getopts 'o:n:b:r:s:mqki:x:lh' opt; do
  case $opt in
    o) out_dir=$OPTARG ;;
    n) set_name=$OPTARG ;;
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    s) slow_runs=$OPTARG ;;
    m) merge_slow=1 ;;
    q) runs=1 slow_runs=1 ;;
    k) keep=1 ;;
    i) include=$OPTARG ;;
    x) exclude=$OPTARG ;;
    l) list_only=1 ;;
    h) usage 0 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[[ $set_name =~ ^[a-z0-9][a-z0-9_-]*$ || -z $set_name ]] ||
  { echo "-n: a set name is lower-case letters, digits, - and _" >&2; exit 2; }

# --- Codec settings ----------------------------------------------------------
# Each setting: id, label, plot colour, speed class (slow settings get -s runs),
# tools it needs, compress and decompress commands, and how the round trip is
# checked (ppm: pixels compared after netpbm rewrites the decoded image;
# raw: the decoded file must equal the input byte for byte). Commands are
# evaluated with $in (input PPM), $out (compressed file) and $dec (decoded file).
ids=()
declare -A label colour speed tools enc dec check ext ours
setting() {  # id label colour speed tools ext check ours enc dec
  ids+=("$1"); label[$1]=$2; colour[$1]=$3; speed[$1]=$4; tools[$1]=$5
  ext[$1]=$6; check[$1]=$7; ours[$1]=$8; enc[$1]=$9; dec[$1]=${10}
}
setting cm        'cmenc/cmdec'        0xC00000 slow 'cmenc cmdec' cm   ppm 1 \
  'cmenc "$in" "$out"' 'cmdec "$out" "$dec"'
setting fse       'fsecodec'           0xFF7F0E fast fsecodec fsc ppm 1 \
  'fsecodec c "$in" "$out"' 'fsecodec d "$out" "$dec"'
setting fse-astro 'fsecodec astro'     0xE6550D fast fsecodec fsc ppm 1 \
  'fsecodec c "$in" "$out"' 'fsecodec d "$out" "$dec"'
setting png       'optipng -o2'        0x2CA02C fast 'optipng pngtopnm' png ppm 0 \
  'optipng -quiet -o2 -out "$out" "$in"' 'pngtopnm "$out" > "$dec"'
setting webp-z1   'cwebp -z 1'         0x9467BD fast 'cwebp dwebp' webp ppm 0 \
  'cwebp -quiet -lossless -z 1 "$in" -o "$out"' 'dwebp -quiet "$out" -ppm -o "$dec"'
setting webp-z9   'cwebp -z 9'         0x6A3D9A slow 'cwebp dwebp' webp ppm 0 \
  'cwebp -quiet -lossless -z 9 "$in" -o "$out"' 'dwebp -quiet "$out" -ppm -o "$dec"'
setting jxl-e1    'cjxl -e 1'          0x6BAED6 fast 'cjxl djxl' jxl ppm 0 \
  'cjxl "$in" "$out" -d 0 -e 1 --num_threads=0 --quiet' 'djxl "$out" "$dec" --num_threads=0 --quiet'
setting jxl-e7    'cjxl -e 7'          0x2171B5 fast 'cjxl djxl' jxl ppm 0 \
  'cjxl "$in" "$out" -d 0 -e 7 --num_threads=0 --quiet' 'djxl "$out" "$dec" --num_threads=0 --quiet'
setting jxl-e9    'cjxl -e 9'          0x08306B slow 'cjxl djxl' jxl ppm 0 \
  'cjxl "$in" "$out" -d 0 -e 9 --num_threads=0 --quiet' 'djxl "$out" "$dec" --num_threads=0 --quiet'
setting jpegls    'JPEG-LS'            0x17BECF fast jls_codec jls ppm 0 \
  'jls_codec c "$in" "$out"' 'jls_codec d "$out" "$dec"'
setting j2k       'JPEG 2000'          0xBCBD22 fast 'opj_compress opj_decompress' j2k ppm 0 \
  'opj_compress -i "$in" -o "$out" -threads 1 > /dev/null' 'opj_decompress -i "$out" -o "$dec" -threads 1 > /dev/null'
setting zstd-3    'zstd -3'            0xA0A0A0 fast zstd zst raw 0 \
  'zstd -q -3 -T1 "$in" -o "$out"' 'zstd -q -d "$out" -o "$dec"'
setting zstd-19   'zstd -19'           0x707070 fast zstd zst raw 0 \
  'zstd -q -19 -T1 "$in" -o "$out"' 'zstd -q -d "$out" -o "$dec"'
setting xz-9      'xz -9'              0x404040 fast xz xz raw 0 \
  'xz -9 -T1 -c "$in" > "$out"' 'xz -d -c "$out" > "$dec"'
if [ $list_only -eq 1 ]; then
  for id in "${ids[@]}"; do printf '%-10s %-16s %s | %s\n' "$id" "${label[$id]}" "${enc[$id]}" "${dec[$id]}"; done
  exit 0
fi
[ $# -eq 1 ] && [ -d "$1" ] || usage
corpus=$(cd "$1" && pwd)
shopt -s nullglob
images=("$corpus"/*.ppm)
[ ${#images[@]} -gt 0 ] || { echo "no *.ppm in $corpus" >&2; exit 2; }

# --- Required tools ------------------------------------------------------------
for t in /usr/bin/time ppmtoppm pamfile; do
  command -v "$t" >/dev/null || { echo "missing $t: run bench/report/install_peers.sh" >&2; exit 2; }
done
export PATH="$build/bin:$PATH"
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)

work=$(mktemp -d /tmp/ppmbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
case $work in *astro*) echo "work directory $work contains 'astro'; run again" >&2; exit 2 ;; esac
mkdir -p "$work/plain" "$work/astro" "$work/canon" "$work/o"

notes=()
active=()
for id in "${ids[@]}"; do
  [ -n "$include" ] && ! [[ $id =~ $include ]] && continue
  [ -n "$exclude" ] && [[ $id =~ $exclude ]] && continue
  missing=''
  for t in ${tools[$id]}; do command -v "$t" >/dev/null || missing+=" $t"; done
  if [ -n "$missing" ]; then
    notes+=("${label[$id]}: skipped, not found:$missing.")
    echo "skip ${label[$id]}: not found:$missing" >&2
    continue
  fi
  active+=("$id")
done
[ ${#active[@]} -gt 0 ] || [ $keep -eq 1 ] || { echo "no codec to run" >&2; exit 2; }

# Inputs: normal mode reads copies named by number in a directory called
# plain (fsecodec must not see "astro" in the path, and astronaut.ppm has it);
# astro mode reads the same copies under a directory named astro.
names=() ; widths=() ; heights=() ; sizes=()
n=0
for f in "${images[@]}"; do
  n=$((n + 1)); key=$(printf 'img%02d' $n)
  cp "$f" "$work/plain/$key.ppm"; cp "$f" "$work/astro/$key.ppm"
  ppmtoppm < "$f" > "$work/canon/$key.ppm" 2>/dev/null ||
    { echo "$f is not a PPM image" >&2; exit 2; }
  read -r w h < <(pamfile "$f" | sed -n 's/.* \([0-9]\+\) by \([0-9]\+\) .*/\1 \2/p')
  names+=("$(basename "$f" .ppm)"); widths+=("$w"); heights+=("$h"); sizes+=("$(stat -L -c %s "$f")")
done

# --- Measurement -----------------------------------------------------------------
median() { tr ' ' '\n' | sort -g | awk 'NF { v[++n] = $1 } END { if (!n) { print "NA"; exit }
  print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }

seconds() { echo "${1/./} ${2/./}" | awk '{ printf "%.6f\n", ($2 - $1) / 1e6 }'; }

# Runs the command once and prints its wall time in seconds.
timed() {
  local t0=$EPOCHREALTIME
  eval "$1" > /dev/null 2> "$work/err" || return 1
  seconds "$t0" "$EPOCHREALTIME"
}

# Runs the command once under GNU time: sets peak_kb to its peak memory and
# wall to its wall time in seconds (which -m takes as the timed run).
measured() {
  local t0=$EPOCHREALTIME
  eval "/usr/bin/time -f %M -o \"\$work/mem\" $1" > /dev/null 2> "$work/err" || return 1
  wall=$(seconds "$t0" "$EPOCHREALTIME")
  peak_kb=$(tail -n 1 "$work/mem")
}

# The main report is benchmark.*; a further image set NAME writes
# benchmark-NAME.* and benchmark.md takes in benchmark-NAME.md.
base=benchmark
[ -n "$set_name" ] && base=benchmark-$set_name
tsv=$out_dir/$base.tsv
tsv_header='image\twidth\theight\tppm_bytes\tsetting\tbytes\tbpp\tcompress_s\tdecompress_s\tcompress_peak_kb\tdecompress_peak_kb\truns\tcheck\n'
# With -k, results of settings not run now come from the earlier table, for
# the images of this corpus.
shown=("${active[@]}")
kept=()
if [ $keep -eq 1 ] && [ -f "$tsv" ]; then
  printf '%s\n' "${names[@]}" > "$work/names"
  for id in "${ids[@]}"; do
    [[ " ${active[*]} " == *" $id "* ]] && continue
    awk -F'\t' -v id="$id" 'NR == FNR { want[$1] = 1; next } FNR > 1 && $5 == id && ($1 in want)' \
      "$work/names" "$tsv" > "$work/kept.$id"
    [ -s "$work/kept.$id" ] && kept+=("$id")
  done
  [ ${#kept[@]} -gt 0 ] && [ ${#active[@]} -gt 0 ] && notes+=("Kept from an earlier run (-k): $(for id in "${kept[@]}"; do printf '%s, ' "${label[$id]}"; done | sed 's/, $//').")
  shown=()
  for id in "${ids[@]}"; do
    [[ " ${active[*]} ${kept[*]} " == *" $id "* ]] && shown+=("$id")
  done
fi
# Settings left out on purpose (-i, -x) are named, so that a missing row is
# never taken for a result.
left_out=()
for id in "${ids[@]}"; do
  [[ " ${shown[*]} " == *" $id "* ]] && continue
  [ -n "$include" ] && ! [[ $id =~ $include ]] && { left_out+=("${label[$id]}"); continue; }
  [ -n "$exclude" ] && [[ $id =~ $exclude ]] && left_out+=("${label[$id]}")
done
[ ${#left_out[@]} -gt 0 ] && notes+=("Not run here: $(printf '%s, ' "${left_out[@]}" | sed 's/, $//').")
new=$work/new.tsv
: > "$new"
start=$EPOCHSECONDS
for id in "${active[@]}"; do
  nruns=$runs; [ "${speed[$id]}" = slow ] && nruns=$slow_runs
  # nruns 0: the memory run is the one timed run (-m).
  [ $merge_slow -eq 1 ] && [ "${speed[$id]}" = slow ] && nruns=0
  how="$nruns timed runs per image"; [ "$nruns" -eq 0 ] && how='timed once per image, by the memory run'
  echo "== ${label[$id]} ($how)" >&2
  for i in "${!names[@]}"; do
    key=$(printf 'img%02d' $((i + 1)))
    in=$work/plain/$key.ppm
    [ "$id" = fse-astro ] && in=$work/astro/$key.ppm
    out=$work/o/$key.${ext[$id]} dec=$work/o/$key.dec.ppm
    status=ok enc_kb=NA dec_kb=NA bytes=NA enc_s=NA dec_s=NA
    # First run under GNU time for the peak memory (and with -m the time of a
    # slow setting), then the round-trip check.
    rm -f "$out" "$dec"
    if ! measured "${enc[$id]}"; then
      status="FAIL: compression exited with an error"
    else
      enc_kb=$peak_kb enc_wall=$wall bytes=$(stat -c %s "$out")
      if ! measured "${dec[$id]}"; then
        status="FAIL: decompression exited with an error"
      else
        dec_kb=$peak_kb dec_wall=$wall
        if [ "${check[$id]}" = raw ]; then
          cmp -s "$in" "$dec" || status="FAIL: decoded file differs"
        else
          ppmtoppm < "$dec" 2>/dev/null | cmp -s - "$work/canon/$key.ppm" || status="FAIL: pixels differ"
        fi
      fi
    fi
    # fsecodec records its mode in bit 0 of the flag byte (offset 4).
    if [ "$status" = ok ] && [[ $id == fse* ]]; then
      flag=$(( $(od -An -tu1 -j4 -N1 "$out") & 1 ))
      want=0; [ "$id" = fse-astro ] && want=1
      [ "$flag" -eq "$want" ] || status="FAIL: wrong mode flag $flag"
    fi
    if [ "$status" = ok ]; then
      et='' dt=''
      [ "$nruns" -eq 0 ] && et=$enc_wall dt=$dec_wall
      for ((r = 0; r < nruns; r++)); do rm -f "$out"; et+=" $(timed "${enc[$id]}")"; done
      for ((r = 0; r < nruns; r++)); do rm -f "$dec"; dt+=" $(timed "${dec[$id]}")"; done
      enc_s=$(median <<<"$et"); dec_s=$(median <<<"$dt")
    else
      echo "   ${names[$i]}: $status $(head -c 200 "$work/err")" >&2
    fi
    bpp=NA
    [ "$bytes" != NA ] && bpp=$(awk -v b="$bytes" -v w="${widths[$i]}" -v h="${heights[$i]}" 'BEGIN { printf "%.4f", b * 8 / (w * h) }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "${names[$i]}" "${widths[$i]}" "${heights[$i]}" \
      "${sizes[$i]}" "$id" "$bytes" "$bpp" "$enc_s" "$dec_s" "$enc_kb" "$dec_kb" "$nruns" "$status" >> "$new"
    rm -f "$out" "$dec"
  done
done
elapsed=$((EPOCHSECONDS - start))
{ printf "$tsv_header"
  for id in "${shown[@]}"; do
    if [ -f "$work/kept.$id" ] && [ -s "$work/kept.$id" ] && [[ " ${kept[*]} " == *" $id "* ]]; then
      cat "$work/kept.$id"
    else
      awk -F'\t' -v id="$id" '$5 == id' "$new"
    fi
  done; } > "$tsv"

# --- Totals --------------------------------------------------------------------------
# Per setting: bits per pixel over the whole corpus, throughput as total PPM
# bytes over the sum of the per-image median times, the largest peak memory.
totals=$work/totals.tsv
printf 'id\tlabel\tcolour\tbpp\tenc\tdec\tours\n' > "$work/plot.tsv"
for id in "${shown[@]}"; do
  awk -F'\t' -v id="$id" 'NR > 1 && $5 == id {
      n++; px += $2 * $3; ppm += $4
      if ($13 != "ok") { bad++; next }
      bits += $6 * 8; es += $8; ds += $9
      if ($10 > em) em = $10; if ($11 > dm) dm = $11 }
    END { if (!n) exit
      if (bad) { printf "%s\tNA\tNA\tNA\tNA\tNA\t%d\n", id, bad; exit }
      printf "%s\t%.4f\t%.3f\t%.3f\t%.1f\t%.1f\t0\n", id, bits / px, ppm / 1e6 / es, ppm / 1e6 / ds, em / 1024, dm / 1024 }' "$tsv"
done > "$totals"
while IFS=$'\t' read -r id bpp e d em dm bad; do
  [ "$bad" = 0 ] || continue
  printf '%s\t%s\t%d\t%s\t%s\t%s\t%s\n' "$id" "${label[$id]}" "${colour[$id]}" "$bpp" "$e" "$d" "${ours[$id]}" >> "$work/plot.tsv"
done < "$totals"

# --- Report ----------------------------------------------------------------------------
pkg_version() { dpkg-query -W -f '${Version}' "$1" 2>/dev/null || echo '?'; }
total_bytes=$(printf '%s\n' "${sizes[@]}" | awk '{ s += $1 } END { print s }')
total_px=$(for i in "${!widths[@]}"; do echo $((widths[i] * heights[i])); done | awk '{ s += $1 } END { print s }')
cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)
os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
rev=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo '?')
shown_cmd() { local c=$1; c=${c//\"\$in\"/IN.ppm}; c=${c//\"\$out\"/OUT.$2}; c=${c//\"\$dec\"/DEC.ppm}; echo "$c"; }

# Settings whose rows say 0 runs were timed by their memory run (-m). This is
# read from the tsv, so that results kept with -k are described as measured.
slow_list='' merged_list=''
for id in "${shown[@]}"; do
  if awk -F'\t' -v id="$id" 'NR > 1 && $5 == id && $12 == 0 { f = 1 } END { exit !f }' "$tsv"; then
    merged_list+="${label[$id]}, "
  elif [ "${speed[$id]}" = slow ]; then
    slow_list+="${label[$id]}, "
  fi
done
slow_list=${slow_list%, } merged_list=${merged_list%, }
timing="Per image the median of $runs timed run(s) is used"
if [ -z "$merged_list" ]; then
  timing+="; slow settings (${slow_list:-none here}) use $slow_runs timed run(s) ($base.tsv gives the count for each row)."
else
  [ -n "$slow_list" ] && timing+="; slow settings ($slow_list) use $slow_runs timed run(s)"
  timing+="; slow settings ($merged_list) are timed once per image, by the run that also measures their peak memory (option -m; $base.tsv gives the count for each row, 0 for that single run)."
fi

# A further image set's section takes its heading and text from the set's
# README.md: a first line "# Heading", then markdown.
if [ -n "$set_name" ]; then
  title=$set_name about=''
  if [ -f "$corpus/README.md" ]; then
    first=$(head -n 1 "$corpus/README.md")
    if [[ $first == '# '* ]]; then
      title=${first#\# } about=$(tail -n +2 "$corpus/README.md" | sed '/./,$!d')
    else
      about=$(cat "$corpus/README.md")
    fi
  fi
fi

plot_ok=0
if command -v gnuplot >/dev/null && [ "$(wc -l < "$work/plot.tsv")" -gt 1 ]; then
  awk -v col=5 -f "$script_dir/place_labels.awk" "$work/plot.tsv" > "$work/lab.c"
  awk -v col=6 -f "$script_dir/place_labels.awk" "$work/plot.tsv" > "$work/lab.d"
  read -r _ cxlo cxhi yhi < <(grep '^range' "$work/lab.c")
  read -r _ dxlo dxhi _ < <(grep '^range' "$work/lab.d")
  { head -n 1 "$work/plot.tsv" | sed 's/$/\tclx\tcly\tcleft\tdlx\tdly\tdleft/'
    paste <(tail -n +2 "$work/plot.tsv") <(grep -v '^range' "$work/lab.c") <(grep -v '^range' "$work/lab.d"); } > "$work/plot2.tsv"
  heading=''
  [ -n "$set_name" ] && heading="heading='Lossless compression: ${title//\'/}'; "
  gnuplot -e "${heading}datafile='$work/plot2.tsv'; cxlo=$cxlo; cxhi=$cxhi; dxlo=$dxlo; dxhi=$dxhi; yhi=$yhi; outfile='$out_dir/$base.png'; subtitle='$(basename "$corpus"), ${#names[@]} images, $(awk -v b="$total_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB'" \
    "$script_dir/plot.gp" && plot_ok=1
else
  notes+=("No plot: gnuplot is not installed or no setting passed.")
fi

# The first "Generated" paragraph of a report.
generated_of() { awk '/^Generated / { on = 1 } on && /^$/ { exit } on' "$1"; }

# The corpus's report has top-level sections; a further set's report is one
# section whose headings sit a level lower.
h2='##' h3='###'
[ -n "$set_name" ] && h2='###' h3='####'
md=$out_dir/$base.md
[ -f "$md" ] && cp "$md" "$md.old"
{
  if [ -z "$set_name" ]; then
    echo "# Lossless compression benchmark"
    echo
    echo "Corpus \`$(basename "$corpus")\`: ${#names[@]} binary PPM images (8-bit RGB), $total_bytes bytes, $total_px pixels."
  else
    echo "## $title"
    echo
    [ -n "$about" ] && { echo "$about"; echo; }
    echo "Set \`$(basename "$corpus")\`: ${#names[@]} binary PPM images (8-bit RGB), $total_bytes bytes, $total_px pixels."
  fi
  if [ ${#active[@]} -eq 0 ] && grep -q '^Generated ' "$md.old" 2>/dev/null; then
    # Only re-rendered (-k with nothing to run): the measurement is the earlier one.
    generated_of "$md.old"
  else
    echo "Generated $(date -u '+%Y-%m-%d %H:%M UTC') from revision \`$rev\` by"
    echo "\`$invocation\` (measuring took ${elapsed} s)."
  fi
  echo
  if [ -n "$set_name" ]; then
    echo "Measured as described under Method above. $timing"
    echo
  else
    mem_run='one extra untimed run per image'
    [ -n "$merged_list" ] && mem_run+=" (for $merged_list, their one timed run)"
    echo "## Machine"
    echo
    echo "- CPU: ${cpu:-unknown}, $(nproc) cores (every codec runs single-threaded but fsecodec; see Method)"
    echo "- Memory: $(free -g 2>/dev/null | awk '/^Mem:/ { print $2 " GiB" }')"
    echo "- OS: ${os:-unknown}, Linux $(uname -r)"
    echo "- Our programs: built with CMake, Release, $(c++ --version 2>/dev/null | head -n 1)"
    echo "- Peers (Debian packages): optipng $(pkg_version optipng), webp $(pkg_version webp), libjxl-tools $(pkg_version libjxl-tools), libcharls2 $(pkg_version libcharls2), libopenjp2-tools $(pkg_version libopenjp2-tools), zstd $(pkg_version zstd), xz-utils $(pkg_version xz-utils), netpbm $(pkg_version netpbm)"
    echo
    echo "## Method"
    echo
    echo "- **bpp**: compressed file size in bits divided by the number of pixels (the raw PPM is 24 bpp)."
    echo "- **Throughput**: MB (10^6 bytes) of PPM per second of wall time, for compression and for decompression of the whole file by the command-line program (process start included). $timing Totals divide the corpus size by the sum of the per-image medians, so large images dominate. Wall time depends on the load of the machine: compare settings within one report."
    echo "- **Peak memory**: maximum resident set size from GNU time (\`/usr/bin/time -f %M\`) of $mem_run, which also warms the file cache; the total is the largest over the corpus. Zero-filled tables count only with the pages a run touches."
    echo "- **Lossless check**: every image is decoded and compared. Image decoders' output is rewritten by netpbm's \`ppmtoppm\` (which also turns a greyscale PNG into PPM) and compared with \`cmp\` against the input rewritten the same way, so width, height, maximum value and every pixel byte must match, whatever header whitespace a decoder writes. zstd and xz output must equal the input file byte for byte."
    echo "- **Single thread**: cjxl and djxl with \`--num_threads=0\`, opj_compress/opj_decompress with \`-threads 1\`, zstd and xz with \`-T1\`; the others are single-threaded by default. fsecodec runs as it comes: on images of 1024 x 1024 pixels and more it codes on every core it may use (here $(nproc)), below that on one."
    echo "- fsecodec selects astro mode when the input path contains \"astro\": normal mode reads copies of the images named \`imgNN.ppm\` in a directory \`plain/\`, astro mode the same copies in a directory \`astro/\`; the mode bit of each container is checked."
    echo "- JPEG-LS is \`jls_codec\` (bench/report/jls_codec.cpp) over Debian's libcharls: NEAR 0, line interleave, no colour transform (so a grey image stored as RGB costs it three times a grey plane). JPEG 2000 writes a raw codestream (.j2k) with opj_compress's default lossless 5/3 wavelet. PNG decoding uses netpbm's pngtopnm."
    echo
    echo "## Results over the corpus"
    echo
  fi
  [ $plot_ok -eq 1 ] && { echo "![bits per pixel against throughput]($base.png)"; echo; }
  echo "| Setting | bpp | Compression MB/s | Decompression MB/s | Peak MB (compression / decompression) | Lossless |"
  echo "|---|---:|---:|---:|---:|---|"
  while IFS=$'\t' read -r id bpp e d em dm bad; do
    if [ "$bad" = 0 ]; then
      echo "| ${label[$id]} | $bpp | $e | $d | $em / $dm | yes, all images |"
    else
      echo "| ${label[$id]} | | | | | **NO: $bad image(s) failed** |"
    fi
  done < "$totals"
  if [ -z "$set_name" ]; then
    echo
    echo "## Commands"
    echo
    echo "IN.ppm is the image, OUT the compressed file, DEC.ppm the decoded image."
    echo
    echo "| Setting | Compression | Decompression |"
    echo "|---|---|---|"
    for id in "${shown[@]}"; do
      echo "| ${label[$id]} | \`$(shown_cmd "${enc[$id]}" "${ext[$id]}")\` | \`$(shown_cmd "${dec[$id]}" "${ext[$id]}")\` |"
    done
    echo
    echo "fsecodec astro mode runs the same commands with IN.ppm in a directory named \`astro\`."
  fi
  if [ ${#notes[@]} -gt 0 ]; then
    echo
    echo "$h2 Notes"
    echo
    for n in "${notes[@]}"; do echo "- $n"; done
  fi
  echo
  echo "$h2 Per image"
  echo
  echo "Compressed bytes, bpp, compression and decompression MB/s, and peak memory in MB (compression / decompression). The raw numbers are in [$base.tsv]($base.tsv)."
  for i in "${!names[@]}"; do
    echo
    echo "$h3 ${names[$i]} (${widths[$i]} x ${heights[$i]}, ${sizes[$i]} bytes)"
    echo
    echo "| Setting | Bytes | bpp | Compression MB/s | Decompression MB/s | Peak MB | Lossless |"
    echo "|---|---:|---:|---:|---:|---:|---|"
    awk -F'\t' -v img="${names[$i]}" 'NR > 1 && $1 == img' "$tsv" |
      while IFS=$'\t' read -r _ _ _ ppm id bytes bpp es ds ek dk _ status; do
        if [ "$status" = ok ]; then
          awk -v l="${label[$id]}" -v b="$bytes" -v bpp="$bpp" -v p="$ppm" -v es="$es" -v ds="$ds" -v ek="$ek" -v dk="$dk" \
            'BEGIN { printf "| %s | %d | %.3f | %.2f | %.2f | %.1f / %.1f | yes |\n", l, b, bpp, p / 1e6 / es, p / 1e6 / ds, ek / 1024, dk / 1024 }'
        else
          echo "| ${label[$id]} | $bytes | $bpp | | | | **$status** |"
        fi
      done
  done
} > "$md.new"
mv "$md.new" "$md"
rm -f "$md.old"

# benchmark.md is the corpus's report, then each further set's benchmark-NAME.md
# behind a marker line; a run of either kind rebuilds it from the current
# files. Up to the first marker, the existing benchmark.md is the corpus's report.
sections=("$out_dir"/benchmark-*.md)
if [ ${#sections[@]} -gt 0 ]; then
  main=$out_dir/benchmark.md
  links=''
  for f in "${sections[@]}"; do
    t=$(sed -n '1s/^## //p' "$f")
    links+="[$t](#$(tr 'A-Z ' 'a-z-' <<<"$t" | tr -cd 'a-z0-9_-')), "
  done
  {
    # The corpus's report, with a pointer to the further sets before its first
    # section (replacing an earlier pointer) and without trailing blank lines.
    [ -f "$main" ] && awk -v pointer="Further image sets, after the corpus's per-image tables: ${links%, }." '
      /^<!-- from benchmark-.*\.md/ { exit }
      /^Further image sets, / { skip = 1; next }
      skip && /^$/ { skip = 0; next }
      /^$/ { blanks++; next }
      { for (; blanks > 0; blanks--) print ""
        if (/^## / && !done) { print pointer; print ""; done = 1 }
        print }' "$main"
    for f in "${sections[@]}"; do
      printf '\n<!-- from %s, written by bench/report/run_report.sh -n -->\n\n' "$(basename "$f")"
      cat "$f"
    done
  } > "$main.new"
  mv "$main.new" "$main"
fi

wrote="$md$([ $plot_ok -eq 1 ] && echo " and $out_dir/$base.png")"
[ -n "$set_name" ] && wrote+=", taken into $out_dir/benchmark.md"
echo "wrote $wrote in ${elapsed} s" >&2
grep -q 'FAIL' "$tsv" && exit 1
exit 0
