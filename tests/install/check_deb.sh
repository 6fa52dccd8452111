#!/usr/bin/env bash
# check_deb.sh DEB_DIR
# Checks the Debian packages tools/make_deb.sh wrote into DEB_DIR: unpacked
# into a temporary folder (dpkg-deb -x), each holds exactly the files it
# should; the programs there restore the golden images exactly and write the
# golden containers; a C program builds against the unpacked library through
# its CMake package and pkg-config file and runs; the Python package, when
# there is one, imports from its folder and codes an image. lintian finds no
# error in either package.
set -u
debs=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

header=$here/../../include/ppmcodecs/ppmcodecs.h
version=$(sed -n 's/^#define PPMC_VERSION_STRING "\(.*\)"/\1/p' "$header")
major=${version%%.*}
deb=$debs/ppmcodecs_${version}_amd64.deb
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }

# The main package: programs, pages, library, headers, CMake and pkg-config
# files, and Debian's documentation and lintian files; nothing else.
root=$work/root
dpkg-deb -x "$deb" "$root" || bad "dpkg-deb -x $deb"
lib=usr/lib/x86_64-linux-gnu
expected=$(
    {
        printf 'usr/bin/%s\n' cmenc cmdec fsecodec
        printf 'usr/share/man/man1/%s.1.gz\n' cmenc cmdec fsecodec
        (cd "$here/../../include" && find ppmcodecs -type f | sed 's|^|usr/include/|')
        printf "$lib/%s\n" libppmcodecs.a libppmcodecs.so "libppmcodecs.so.$major" "libppmcodecs.so.$version" \
            pkgconfig/ppmcodecs.pc cmake/ppmcodecs/ppmcodecsConfig.cmake \
            cmake/ppmcodecs/ppmcodecsConfigVersion.cmake cmake/ppmcodecs/ppmcodecsTargets.cmake \
            cmake/ppmcodecs/ppmcodecsTargets-release.cmake
        printf 'usr/share/doc/ppmcodecs/%s\n' copyright changelog.gz
        echo usr/share/lintian/overrides/ppmcodecs
    } | sort)
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
[ "$expected" = "$actual" ] ||
    bad "ppmcodecs holds other files than expected:$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]')"
[ "$(readlink "$root/$lib/libppmcodecs.so")" = "libppmcodecs.so.$major" ] || bad "libppmcodecs.so does not name the SONAME"
soname=$(objdump -p "$root/$lib/libppmcodecs.so.$version" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libppmcodecs.so.$major" ] || bad "SONAME is [$soname]"
dpkg-deb -I "$deb" shlibs 2>/dev/null | grep -q "^libppmcodecs $major ppmcodecs" || bad "no shlibs entry for the library"
dpkg-deb -I "$deb" triggers 2>/dev/null | grep -q "^activate-noawait ldconfig" || bad "no ldconfig trigger"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libstdc++6 <<<"$depends" || bad "Depends lacks libstdc++6: $depends"

# The programs from the package write the golden containers and restore the
# images. fsecodec's astro mode follows the input's path, hence the folder.
export LD_LIBRARY_PATH=$root/$lib
bin=$root/usr/bin out=$work/out
mkdir -p "$out/astro"
for image in example9x9 w64_phu1or_alfann24_srgb8; do
    "$bin/cmenc" "$data/cm-golden/$image.ppm" "$out/$image.cm" &&
        cmp -s "$out/$image.cm" "$data/cm-golden/$image.cm" || bad "cmenc: $image differs from its golden container"
    "$bin/cmdec" "$data/cm-golden/$image.cm" "$out/$image.ppm" &&
        cmp -s "$out/$image.ppm" "$data/cm-golden/$image.ppm" || bad "cmdec: $image not restored"
done
for image in ellipses w64_Nikon-D3-14bit_srgb8; do
    for mode in normal astro; do
        container=$data/fsecodec-golden/$image.fsc dir=$out
        [ $mode = astro ] && container=$data/fsecodec-golden/$image.astro.fsc dir=$out/astro
        cp "$data/fsecodec-golden/$image.ppm" "$dir/$image.in.ppm"
        "$bin/fsecodec" c "$dir/$image.in.ppm" "$dir/$image.fsc" &&
            cmp -s "$dir/$image.fsc" "$container" || bad "fsecodec: $image ($mode) differs from its golden container"
        "$bin/fsecodec" d "$container" "$dir/$image.ppm" &&
            cmp -s "$dir/$image.ppm" "$data/fsecodec-golden/$image.ppm" || bad "fsecodec: $image ($mode) not restored"
    done
done
for prog in cmenc cmdec fsecodec; do
    [ -s "$root/usr/share/man/man1/$prog.1.gz" ] && zcat "$root/usr/share/man/man1/$prog.1.gz" | grep -q '^\.SH NAME' ||
        bad "$prog.1.gz is not its manual page"
done

# A C program against the unpacked library: the CMake package (shared and
# static library) and the pkg-config file.
consumer=$work/consumer
if cmake -S "$here/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$root/usr" > "$work/consumer.log" 2>&1 &&
    cmake --build "$consumer" >> "$work/consumer.log" 2>&1; then
    for kind in shared static; do
        said=$("$consumer/consumer_$kind" 2>&1)
        [ "$said" = ok ] || bad "consumer ($kind, CMake package): $said"
    done
    ldd "$consumer/consumer_shared" | grep -q "libppmcodecs.so.$major => $root/" ||
        bad "consumer_shared does not use the packaged library"
else
    cat "$work/consumer.log"
    bad "the consumer does not build against the package"
fi
if cc -std=c11 -Wall -Werror "$here/consumer/consumer.c" -o "$work/consumer_pc" \
    $(PKG_CONFIG_PATH=$root/$lib/pkgconfig pkg-config --cflags --libs ppmcodecs) > "$work/pc.log" 2>&1; then
    said=$("$work/consumer_pc" 2>&1)
    [ "$said" = ok ] || bad "consumer (pkg-config): $said"
else
    cat "$work/pc.log"
    bad "the consumer does not build with the packaged pkg-config file"
fi
unset LD_LIBRARY_PATH

# The Python package: the module and the package's sources, the
# documentation files, nothing else.
pydeb=$debs/python3-ppmcodecs_${version}_amd64.deb
if [ -f "$pydeb" ]; then
    pyroot=$work/pyroot site=usr/lib/python3/dist-packages
    dpkg-deb -x "$pydeb" "$pyroot" || bad "dpkg-deb -x $pydeb"
    expected=$(
        {
            (cd "$here/../../python" && find ppmcodecs -name '*.py' | sed "s|^|$site/|")
            printf 'usr/share/doc/python3-ppmcodecs/%s\n' copyright changelog.gz
        } | sort)
    actual=$(cd "$pyroot" && find . ! -type d ! -name '_ppmcodecs.cpython-*.so' | sed 's|^\./||' | sort)
    [ "$expected" = "$actual" ] ||
        bad "python3-ppmcodecs holds other files than expected:$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]')"
    said=$(cd "$work" && PYTHONPATH=$pyroot/$site PYTHONNOUSERSITE=1 /usr/bin/python3 -c '
import sys
import numpy as np
import ppmcodecs
assert ppmcodecs.__file__.startswith(sys.argv[1]), ppmcodecs.__file__
image = np.arange(6 * 7 * 3, dtype=np.uint8).reshape(6, 7, 3)
assert (ppmcodecs.fse_decode(ppmcodecs.fse_encode(image)) == image).all()
print("ok")
' "$pyroot" 2>&1)
    [ "$said" = ok ] || bad "the packaged Python module: $said"
    lintian_debs=("$deb" "$pydeb")
else
    echo "note: no python3-ppmcodecs package (the Python module was not built)"
    lintian_debs=("$deb")
fi

# lintian's errors fail the check; its warnings are printed.
said=$(lintian --fail-on error "${lintian_debs[@]}" 2>&1) || bad "lintian reports errors"
grep -v 'running with root privileges' <<<"$said"

[ $fail -eq 0 ] && echo "Debian package check passed: $(basename "$deb")${pydeb:+ $(basename "$pydeb")}"
exit $fail
