#!/usr/bin/env bash
# check_install.sh CMAKE BUILD_DIR PROGRAM...
# Installs BUILD_DIR into a fresh prefix and checks that exactly the given
# programs land in bin/, that each runs, and that each has a manual page in
# share/man/man1 that renders without warnings.
set -u
cmake_bin=$1 build=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

"$cmake_bin" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$prefix.log"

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

[ $fail -eq 0 ] && echo "install check passed: $*"
exit $fail
