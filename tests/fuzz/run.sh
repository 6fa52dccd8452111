#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds, one at a time:
#   tests/fuzz/run.sh SECONDS [TARGET...]
# Targets: those listed in targets.txt, one per line (all when none is
# named). FUZZ_BUILD_DIR (default build-fuzz) holds the build, the growing
# corpora (corpus/TARGET), crash inputs (artifacts/TARGET) and logs
# (logs/TARGET.log). Runs start from the
# seeds (corpus/TARGET) and the inputs kept from earlier long runs
# (grown/TARGET). A crash ends the script with status 1; copy the input to
# tests/fuzz/regressions/TARGET/ once its cause is fixed. To keep what a long
# run found, minimise both into an empty directory and let it replace
# grown/TARGET:
#   build-fuzz/bin/fuzz_TARGET -merge=1 EMPTY_DIR tests/fuzz/grown/TARGET build-fuzz/corpus/TARGET
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:?usage: run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < "$here/targets.txt"
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

# clang with its fuzzer and sanitizer runtimes; installed from the Debian
# packages when missing (CI runs as root).
fuzzer_links() {
    command -v clang++ > /dev/null || return 1
    local probe
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$probe/p.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" > /dev/null 2>&1
    local ok=$?
    rm -rf "$probe"
    return $ok
}
# The library's build needs xxhash.h (Debian's libxxhash-dev).
source "$here/../need.sh"
need /usr/include/xxhash.h libxxhash-dev
if ! fuzzer_links; then
    echo "run.sh: installing clang and its runtime" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev > /dev/null
    fuzzer_links || { echo "run.sh: clang cannot link libFuzzer targets" >&2; exit 1; }
fi

flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
mkdir -p "$build/logs"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" -DPPMCODECS_FUZZ=ON -DPPMCODECS_BENCHMARKS=OFF > "$build/logs/configure.log" 2>&1 ||
    { cat "$build/logs/configure.log"; exit 1; }
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}") > "$build/logs/build.log" 2>&1 ||
    { tail -50 "$build/logs/build.log"; exit 1; }

# Longest input per target: FSE pieces go up to a whole chunk.
max_len() {
    case $1 in
        fse_roundtrip) echo 60000 ;;
        fsecodec_decompress | fsecodec_ppm) echo 16384 ;;
        *) echo 8192 ;;
    esac
}

status=0
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
    log=$build/logs/$t.log
    set +e
    "$build/bin/fuzz_$t" "$build/corpus/$t" "$here/corpus/$t" "$here/grown/$t" \
        -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=30 -rss_limit_mb=3072 \
        -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 > "$log" 2>&1
    rc=$?
    set -e
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1)
    if [ $rc -eq 0 ]; then
        echo "fuzz $t: ${seconds}s, ${execs:-?} runs, $cov, $ft"
    else
        echo "fuzz $t: FAILED (status $rc), see $log and $build/artifacts/$t/"
        grep -m5 -E 'ERROR|SUMMARY|check failed' "$log" || true
        status=1
    fi
done
exit $status
