#!/usr/bin/env bash
# compare_with_linux.sh LINUX_BIN WINDOWS_BIN WORK_DIR DATA_DIR...
# Runs cmenc/cmdec and fsecodec (both ways) on every file of the data
# folders twice, the Linux programs natively and the .exe programs under Wine
# (WINEPREFIX from the caller), and checks that both end with the same
# status, print the same bytes and write the same file. Containers are also
# restored by the other system's programs. Prints one line per difference;
# exit status 1 if there is any.
set -u
linux=$1 windows=$2 work=$3
shift 3
export WINEDEBUG=-all
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
fail=0 runs=0

# run SYSTEM PROGRAM ARGS...: output to $work/SYSTEM/out, status and text beside it.
run() {
  local system=$1 program=$2
  shift 2
  rm -f "$work/$system/out"
  if [ "$system" = linux ]; then
    "$linux/$program" "$@" "$work/$system/out" > "$work/$system/stdout" 2> "$work/$system/stderr"
  else
    wine "$windows/$program.exe" "$@" "$work/$system/out" > "$work/$system/stdout" 2> "$work/$system/stderr"
  fi
  echo $? > "$work/$system/status"
}

# differences: the parts of the two runs that differ, one per line.
differences() {
  for part in status stdout stderr out; do
    if [ -e "$work/linux/$part" ] || [ -e "$work/windows/$part" ]; then
      cmp -s "$work/linux/$part" "$work/windows/$part" || echo "$part"
    fi
  done
}

# same WHAT PROGRAM ARGS...: runs on both systems and compares. A Windows run
# that differs is run once more: Wine now and then fails to start a program
# at all (seen once in 432 runs, and in the ctest run, which retries too),
# while a real difference comes back every time.
same() {
  local what=$1
  shift
  run linux "$@"
  run windows "$@"
  runs=$((runs + 1))
  local differ
  differ=$(differences)
  if [ -n "$differ" ]; then
    echo "compare_with_linux.sh: $what differed in $(echo $differ) (status $(cat "$work/windows/status")), run again" >&2
    run windows "$@"
    differ=$(differences)
  fi
  for part in $differ; do
    echo "DIFFERENT $part: $what"
    fail=1
  done
}

for dir in "$@"; do
  for file in "$dir"/*; do
    [ -f "$file" ] || continue
    case $file in *.trace | *.xz | *.tsv | *.md) continue ;; esac
    same "cmenc $file" cmenc "$file"
    [ "$(cat "$work/linux/status")" = 0 ] && cp "$work/linux/out" "$work/packed.cm" &&
      same "cmdec (cmenc of $file)" cmdec "$work/packed.cm"
    same "cmdec $file" cmdec "$file"
    same "fsecodec c $file" fsecodec c "$file"
    [ "$(cat "$work/linux/status")" = 0 ] && cp "$work/linux/out" "$work/packed.fsc" &&
      same "fsecodec d (fsecodec c of $file)" fsecodec d "$work/packed.fsc"
    same "fsecodec d $file" fsecodec d "$file"
  done
done
echo "$runs runs compared, Linux and Windows"
exit $fail
