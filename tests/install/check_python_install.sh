#!/usr/bin/env bash
# check_python_install.sh CMAKE BUILD_DIR PYTHON PACKAGE_DIR CONFIGURED_PREFIX
# Installs BUILD_DIR into a fresh prefix and checks the Python package there:
# it lands in PREFIX/PACKAGE_DIR/ppmcodecs, imports from there alone (not from
# the build tree) and codes an image; and PACKAGE_DIR under the prefix the
# build was configured for is a directory the interpreter searches.
set -u
cmake_bin=$1 build=$2 python=$3 package_dir=$4 configured_prefix=$5
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

"$cmake_bin" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$prefix.log"

installed=$prefix/$package_dir/ppmcodecs
ls "$installed"/_ppmcodecs*.so >/dev/null 2>&1 || bad "no compiled module in $installed"
[ -f "$installed/__init__.py" ] || bad "no __init__.py in $installed"

# From a neutral directory, with only the installed package on the path.
out=$(cd "$prefix" && PYTHONPATH=$prefix/$package_dir PYTHONNOUSERSITE=1 "$python" -c '
import sys
import numpy as np
import ppmcodecs
import ppmcodecs.batch
assert ppmcodecs.__file__.startswith(sys.argv[1]), ppmcodecs.__file__
assert ppmcodecs.batch.cli.__file__.startswith(sys.argv[1]), ppmcodecs.batch.cli.__file__
image = np.arange(4 * 5 * 3, dtype=np.uint8).reshape(4, 5, 3)
assert (ppmcodecs.fse_decode(ppmcodecs.fse_encode(image)) == image).all()
print("imported", ppmcodecs.__version__)
' "$installed" 2>&1) || bad "the installed package does not work: $out"

# Under the configured prefix (by default /usr/local), the package directory
# is one the interpreter searches without PYTHONPATH.
case $configured_prefix in
  /usr | /usr/local)
    "$python" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$configured_prefix/$package_dir" ||
      bad "$python does not search $configured_prefix/$package_dir" ;;
  *) echo "note: $configured_prefix is not a prefix $python searches by default" ;;
esac

[ $fail -eq 0 ] && echo "python install check passed: $out"
exit $fail
