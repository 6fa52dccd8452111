# Sourced by the install checks, with cmake_bin and build set: installs the
# build into a fresh prefix, removed on exit, and gives the checks their
# verdict: bad MESSAGE reports a failure and sets fail to 1.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

"$cmake_bin" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$prefix.log"
