#!/usr/bin/env bash
# check_install_windows.sh CMAKE BUILD_DIR WINEPREFIX
# For a Windows build: installs BUILD_DIR into a fresh prefix and checks that
# the programs and ppmcodecs.dll need no DLL beyond the system's, that the DLL
# exports exactly the calls the header marks and the programs export nothing,
# and that a C11 program built with the mingw-w64 compiler codes through the
# DLL (and through the static library), as does the C guide's example (doc/c-api.md); the
# programs run under Wine.
set -u
cmake_bin=$1 build=$2
export WINEPREFIX=$3 WINEDEBUG=-all
. "$(dirname "$0")/install_prefix.sh"
here=$(cd "$(dirname "$0")" && pwd)
cc=x86_64-w64-mingw32-gcc-posix
objdump=x86_64-w64-mingw32-objdump
bindir=$prefix/bin libdir=$prefix/lib

# The system's own DLLs; the compiler's runtime (libstdc++, libgcc,
# winpthread) must be linked in.
system_dlls='^(KERNEL32|msvcrt|ADVAPI32|SHELL32|USER32|bcrypt)\.dll$'
imports() { "$objdump" -p "$1" | awk '/DLL Name:/ { print $3 }'; }
exports() { "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ { print $3 }'; }

for file in cmenc.exe cmdec.exe fsecodec.exe ppmcodecs.dll; do
  if [ ! -f "$bindir/$file" ]; then
    bad "bin/$file not installed"
    continue
  fi
  stray=$(imports "$bindir/$file" | grep -v -i -E "$system_dlls")
  [ -z "$stray" ] || bad "$file needs $(echo $stray)"
done
for prog in cmenc cmdec fsecodec; do
  [ -z "$(exports "$bindir/$prog.exe")" ] || bad "$prog.exe exports $(exports "$bindir/$prog.exe" | head -5)"
  wine "$bindir/$prog.exe" >/dev/null 2>&1 </dev/null
  rc=$?
  [ $rc -eq 1 ] || bad "$prog.exe without arguments ended with status $rc, expected 1"
done
[ -f "$libdir/libppmcodecs.dll.a" ] || bad "lib/libppmcodecs.dll.a (the import library) not installed"
[ -f "$libdir/libppmcodecs.a" ] || bad "lib/libppmcodecs.a not installed"
[ -f "$prefix/include/ppmcodecs/ppmcodecs.h" ] || bad "include/ppmcodecs/ppmcodecs.h not installed"

# Exactly the calls the header declares, by name.
declared=$(grep -o -E 'PPMC_API [^(]*\bppmc_[a-z0-9_]+\(' "$prefix/include/ppmcodecs/ppmcodecs.h" |
  grep -o -E 'ppmc_[a-z0-9_]+\($' | tr -d '(' | sort -u)
exported=$(exports "$bindir/ppmcodecs.dll" | sort)
[ -n "$declared" ] || bad "no PPMC_API call found in the header"
[ "$declared" = "$exported" ] ||
  bad "ppmcodecs.dll exports differ from the header: $(diff <(echo "$declared") <(echo "$exported") | grep '^[<>]' | head -10 | tr '\n' ' ')"

# A C program against the DLL (through its import library), and one against
# the static library; each runs from bin/, beside the DLL.
build_and_run() {  # NAME SOURCE EXPECTED FLAGS...
  local name=$1 source=$2 expected=$3
  shift 3
  if ! "$cc" -std=c11 -Wall -Werror "$source" -I"$prefix/include" -L"$libdir" "$@" -o "$bindir/$name.exe" \
       >"$prefix/$name.log" 2>&1; then
    cat "$prefix/$name.log"
    bad "$name does not build"
    return
  fi
  out=$(cd "$bindir" && wine "./$name.exe" 2>&1 | tr -d '\r')
  grep -q -- "$expected" <<<"$out" || bad "$name says: $out"
}
build_and_run consumer_dll "$here/consumer/consumer.c" '^ok$' -lppmcodecs
imports "$bindir/consumer_dll.exe" | grep -q -x ppmcodecs.dll || bad "consumer_dll does not use ppmcodecs.dll"
build_and_run consumer_static "$here/consumer/consumer.c" '^ok$' -DPPMC_STATIC -static -l:libppmcodecs.a -lstdc++ -pthread
imports "$bindir/consumer_static.exe" | grep -q -i ppmcodecs && bad "consumer_static needs ppmcodecs.dll"

guide=$here/../../doc/c-api.md
awk '/^```c$/ { code = 1; next } code && /^```$/ { exit } code { print }' "$guide" > "$prefix/roundtrip.c"
build_and_run guide_example "$prefix/roundtrip.c" identical -lppmcodecs

[ $fail -eq 0 ] && echo "install check passed (Windows)"
exit $fail
