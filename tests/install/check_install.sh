#!/usr/bin/env bash
# check_install.sh CMAKE BUILD_DIR PROGRAM...
# Installs BUILD_DIR into a fresh prefix and checks that exactly the given
# programs land in bin/, that each runs, and that each has a manual page in
# share/man/man1 that renders without warnings; then that the library is
# installed as outside projects use it: the shared library exports only the
# ppmc_ calls under its versioned SONAME and calls nothing that prints, ends
# the process or reads the environment, and a C11 program builds against
# the installed tree through the CMake package (shared and static) and
# through pkg-config, and runs, as does the C guide's example (doc/c-api.md).
set -u
cmake_bin=$1 build=$2
shift 2
. "$(dirname "$0")/install_prefix.sh"

bindir=$prefix/bin mandir=$prefix/share/man/man1

# Nothing but the user programs is installed as an executable.
expected=$(printf '%s\n' "$@" | sort)
actual=$(ls "$bindir" 2>/dev/null | sort)
[ "$expected" = "$actual" ] || bad "bin/ holds [$(echo $actual)], expected [$(echo $expected)]"
actual_pages=$(ls "$mandir" 2>/dev/null | sort)
[ "$(printf '%s.1\n' "$@" | sort)" = "$actual_pages" ] ||
  bad "man1/ holds [$(echo $actual_pages)]"

for prog in "$@"; do
  exe=$bindir/$prog page=$mandir/$prog.1
  if [ ! -x "$exe" ]; then
    bad "$prog not installed as an executable"
  else
    # Without arguments every program ends with status 1; the installed
    # binary must start (no missing libraries) to get there.
    "$exe" >/dev/null 2>&1 </dev/null
    rc=$?
    [ $rc -eq 1 ] || bad "$prog without arguments ended with status $rc, expected 1"
  fi
  if [ ! -f "$page" ]; then
    bad "$prog.1 not installed"
    continue
  fi
  if ! command -v groff >/dev/null 2>&1; then
    echo "note: groff is not installed; $prog.1 not rendered"
    continue
  fi
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || bad "$prog.1: groff warnings: $warnings"
  if command -v man >/dev/null 2>&1; then
    text=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" 2>"$prefix/err")
    [ -s "$prefix/err" ] && bad "$prog.1: man -l warnings: $(cat "$prefix/err")"
    rm -f "$prefix/err"
  else
    text=$(groff -man -Tutf8 "$page" 2>/dev/null)
  fi
  for section in NAME SYNOPSIS DESCRIPTION "FILE FORMAT" "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$text" || bad "$prog.1: no $section section"
  done
  grep -q "^ *$prog " <<<"$text" || bad "$prog.1: NAME does not name $prog"
done

# The library.
here=$(cd "$(dirname "$0")" && pwd)
libdir=$prefix/lib
so=$(ls "$libdir"/libppmcodecs.so.*.*.* 2>/dev/null | head -n 1)
if [ -z "$so" ] || [ ! -f "$libdir/libppmcodecs.a" ]; then
  bad "libppmcodecs.so.X.Y.Z or libppmcodecs.a not installed in lib/"
else
  soname=$(objdump -p "$so" | awk '$1 == "SONAME" { print $2 }')
  major=$(basename "$so" | sed -E 's/^libppmcodecs\.so\.([0-9]+)\..*/\1/')
  [ "$soname" = "libppmcodecs.so.$major" ] || bad "SONAME is [$soname], expected libppmcodecs.so.$major"
  [ -L "$libdir/libppmcodecs.so" ] || bad "no libppmcodecs.so link for the linker"
  exported=$(nm -D --defined-only "$so" | awk '$2 ~ /^[TDBRVWiu]$/ { sub(/@.*/, "", $3); print $3 }')
  [ -n "$exported" ] || bad "the shared library exports nothing"
  # Library code returns its errors: it never prints, ends the process or
  # reads the environment, so it must not even reach for those calls.
  forbidden=$(nm -D --undefined-only "$so" | awk '{ sub(/@.*/, "", $2); print $2 }' |
    grep -E '^(exit|_exit|_Exit|abort|quick_exit|printf|fprintf|vfprintf|puts|fputs|putchar|perror|write|getenv|secure_getenv|fopen|fopen64)$')
  [ -z "$forbidden" ] || bad "the shared library calls $(echo $forbidden)"
  stray=$(grep -v '^ppmc_' <<<"$exported")
  [ -z "$stray" ] || bad "the shared library exports more than the API: $(echo $stray | head -c 400)"
fi
[ -f "$prefix/include/ppmcodecs/ppmcodecs.h" ] || bad "include/ppmcodecs/ppmcodecs.h not installed"

work=$prefix/consumer-build
if "$cmake_bin" -S "$here/consumer" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" >"$prefix/consumer.log" 2>&1 &&
   "$cmake_bin" --build "$work" >>"$prefix/consumer.log" 2>&1; then
  for kind in shared static; do
    out=$(LD_LIBRARY_PATH=$libdir "$work/consumer_$kind" 2>&1)
    [ "$out" = ok ] || bad "consumer ($kind, CMake package): $out"
  done
  # The static program must not need the shared library at run time.
  if ldd "$work/consumer_static" | grep -q libppmcodecs; then bad "consumer_static needs libppmcodecs.so"; fi
else
  cat "$prefix/consumer.log"
  bad "the consumer does not build with the CMake package"
fi

if command -v pkg-config >/dev/null 2>&1 && command -v cc >/dev/null 2>&1; then
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  if cc -std=c11 -Wall -Werror "$here/consumer/consumer.c" -o "$prefix/consumer_pc" \
       $(pkg-config --cflags --libs ppmcodecs) >"$prefix/pc.log" 2>&1; then
    out=$(LD_LIBRARY_PATH=$libdir "$prefix/consumer_pc" 2>&1)
    [ "$out" = ok ] || bad "consumer (pkg-config): $out"
  else
    cat "$prefix/pc.log"
    bad "the consumer does not build with pkg-config"
  fi
  # The C guide's example program, exactly as printed there.
  guide=$here/../../doc/c-api.md
  awk '/^```c$/ { code = 1; next } code && /^```$/ { exit } code { print }' "$guide" > "$prefix/roundtrip.c"
  if [ ! -s "$prefix/roundtrip.c" ]; then
    bad "no C example in doc/c-api.md"
  elif cc -std=c11 -Wall -Werror "$prefix/roundtrip.c" -o "$prefix/roundtrip" \
         $(pkg-config --cflags --libs ppmcodecs) >"$prefix/ex.log" 2>&1; then
    out=$(LD_LIBRARY_PATH=$libdir "$prefix/roundtrip" 2>&1)
    grep -q identical <<<"$out" || bad "the C guide's example says: $out"
  else
    cat "$prefix/ex.log"
    bad "the C guide's example does not build"
  fi
  header_version=$(sed -n 's/^#define PPMC_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/ppmcodecs/ppmcodecs.h")
  [ "$(pkg-config --modversion ppmcodecs)" = "$header_version" ] || bad "pkg-config version differs from the header's"
else
  bad "pkg-config or cc missing"
fi

[ $fail -eq 0 ] && echo "install check passed: $*"
exit $fail
