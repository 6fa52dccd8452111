#!/bin/sh
# fetch_camera_images.sh DEST
#
# Fetches the camera-sized photographs of the benchmark report from Debian
# packages (apt-get download + dpkg-deb -x), checks each original JPEG file
# against its sha256, and writes DEST/NAME.ppm: binary PPM (P6, maxval 255,
# 8-bit RGB), decoded at full size with nothing resized, cropped or rotated
# (an EXIF orientation tag is ignored). It also writes DEST/README.md, the
# description report.py -n puts at the top of the set's report section.
#
# The photographs (Debian bookworm packages):
#   dogs        4000x3000, Xiaomi Mi A3, ISO 100, daylight (2020-06-08)
#               forensics-samples-files 1.1.4-5,
#               usr/share/forensics-samples/original-files/pic2/IMG_20200608_111614.jpg
#               CC-BY-SA-4.0, (c) 2019-2020 Joao Eriberto Mota Filho
#   table       4000x3000, Xiaomi Mi A3, ISO 382, indoors at night (2019-12-24)
#               forensics-samples-files 1.1.4-5,
#               usr/share/forensics-samples/original-files/pic2/IMG_20191224_234846.jpg
#               CC-BY-SA-4.0, (c) 2019-2020 Joao Eriberto Mota Filho
#   dogiso      4000x3000, Xiaomi Mi A3, ISO 1792, indoors at night (2020-01-24);
#               stored upside down (EXIF orientation 3), kept so
#               forensics-samples-files 1.1.4-5,
#               usr/share/forensics-samples/original-files/pic2/IMG_20200124_231153.jpg
#               CC-BY-SA-4.0, (c) 2019-2020 Joao Eriberto Mota Filho
#   dandelions  5312x2988, camera not recorded (no EXIF; a progressive re-encode
#               at a native 16:9 size of 16-megapixel phone cameras)
#               lomiri-wallpapers-16.04 20.04.0-2,
#               usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg
#               CC0-1.0, Clemens Engelhardt 2018
# The licences are those of each package's debian/copyright. The files are
# only fetched here, never redistributed.
#
# Needs no root: apt-get download works as any user once the package lists
# exist. Images already present in DEST with the expected size are skipped,
# so running it again only fetches what is missing.
set -eu

PYTHON=/usr/bin/python3

# name package version path-inside-package sha256-of-original width height
IMAGES='
dogs forensics-samples-files 1.1.4-5 usr/share/forensics-samples/original-files/pic2/IMG_20200608_111614.jpg 1f23a3bd64e685f9364046b1ff05b2953071c18e90b2bfb3f9a1e0d6ad234bf5 4000 3000
table forensics-samples-files 1.1.4-5 usr/share/forensics-samples/original-files/pic2/IMG_20191224_234846.jpg 653193b3238e0c056cc834c8144aa9801419516e751f8682daa425d7f3dacc5c 4000 3000
dogiso forensics-samples-files 1.1.4-5 usr/share/forensics-samples/original-files/pic2/IMG_20200124_231153.jpg 850048a1eb65a2147ea05927976aa927c03926c85f880c2f9d2196380bf10403 4000 3000
dandelions lomiri-wallpapers-16.04 20.04.0-2 usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg a5634d1ab5e41a3568e92d4a894a500c92b891f9ff734e50bd224d6e185a605f 5312 2988
'

die() {
    echo "fetch_camera_images: error: $*" >&2
    exit 1
}

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 DEST" >&2
    exit 2
fi
DEST=$1

[ -x "$PYTHON" ] || die "$PYTHON not found (install Debian's python3)"
"$PYTHON" -c 'import PIL' 2>/dev/null ||
    die "Pillow is missing for $PYTHON (install Debian's python3-pil)"
command -v sha256sum >/dev/null 2>&1 || die "sha256sum not found"

mkdir -p "$DEST" || die "cannot create $DEST"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/camera-images.XXXXXX") ||
    die "cannot create a temporary directory"
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Size of a P6 file with the header "P6\n<w> <h>\n255\n".
ppm_size() {
    echo $((3 + ${#1} + 1 + ${#2} + 1 + 4 + $1 * $2 * 3))
}

file_size() {
    wc -c <"$1" | tr -d ' '
}

# Unpacks a package once per run into $WORK/pkg/<package> and prints that
# directory.
unpack_deb() {
    pkg=$1 ver=$2 dir=$WORK/pkg/$pkg
    if [ ! -d "$dir" ]; then
        command -v apt-get >/dev/null 2>&1 || die "apt-get not found"
        command -v dpkg-deb >/dev/null 2>&1 || die "dpkg-deb not found"
        dl=$WORK/dl-$pkg
        mkdir -p "$dl"
        # The pinned version first; a newer revision is accepted only if the
        # file inside still has the recorded sha256 (checked by the caller).
        if ! (cd "$dl" && apt-get download "$pkg=$ver") </dev/null >"$dl.log" 2>&1; then
            rm -f "$dl"/*.deb
            if ! (cd "$dl" && apt-get download "$pkg") </dev/null >>"$dl.log" 2>&1; then
                cat "$dl.log" >&2
                die "download of Debian package $pkg failed (apt-get download;" \
                    "if the package is unknown, the package lists may need" \
                    "'apt-get update' run once as root)"
            fi
        fi
        set -- "$dl"/*.deb
        [ -f "$1" ] || die "apt-get download left no .deb for $pkg"
        mkdir -p "$dir.tmp"
        dpkg-deb -x "$1" "$dir.tmp" || die "cannot unpack $1"
        mv "$dir.tmp" "$dir"
        rm -rf "$dl"
    fi
    echo "$dir"
}

# Decodes SRC and writes it as P6 to OUT (stored pixel order).
to_ppm() {
    "$PYTHON" - "$1" "$2" "$3" "$4" <<'EOF'
import sys
from PIL import Image

src, out, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
Image.MAX_IMAGE_PIXELS = None
with Image.open(src) as im:
    if im.size != (width, height):
        sys.exit("%s: decoded size %dx%d, expected %dx%d" % (src, im.size[0], im.size[1], width, height))
    # No exif_transpose: the stored pixels are kept as they are.
    rgb = im.convert("RGB")
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb.tobytes())
EOF
}

echo "$IMAGES" | while read -r name pkg ver path sum width height; do
    [ -n "$name" ] || continue
    out=$DEST/$name.ppm
    want=$(ppm_size "$width" "$height")
    if [ -f "$out" ] && [ "$(file_size "$out")" = "$want" ]; then
        echo "$name: present ($out), skipped"
        continue
    fi
    dir=$(unpack_deb "$pkg" "$ver") || exit 1
    src=$dir/$path
    [ -f "$src" ] || die "$pkg has no file $path"
    got=$(sha256sum "$src" | cut -d ' ' -f 1)
    [ "$got" = "$sum" ] ||
        die "$pkg: $path has sha256 $got, expected $sum"
    to_ppm "$src" "$out.tmp" "$width" "$height" ||
        { rm -f "$out.tmp"; die "conversion of $path to PPM failed"; }
    [ "$(file_size "$out.tmp")" = "$want" ] ||
        { rm -f "$out.tmp"; die "$out.tmp has the wrong size"; }
    mv "$out.tmp" "$out"
    echo "$name: ${width}x$height from $pkg ($path) -> $out"
done

# The report section's heading is the first line; the rest is its text.
cat >"$DEST/README.md.tmp" <<'EOF' || die "cannot write $DEST/README.md"
# Camera-sized photographs

Four photographs of 12 to 16 megapixels at the size their cameras made them:
none is upscaled, cropped or rotated. Each was decoded from its JPEG file
(the camera's own for dogs, table and dogiso; for dandelions a progressive
re-encode at full camera size), so the pixels carry JPEG's traces: 8x8
blocks and colour upsampled from half resolution (4:2:0). dogiso is stored
upside down (its EXIF asks for a half turn on display) and is measured as
stored.

| Image | Pixels | Camera | What | Source (Debian package, file) | Licence |
|---|---|---|---|---|---|
| dogs | 4000 x 3000 | Xiaomi Mi A3, ISO 100 | two white dogs on grass, daylight | forensics-samples-files 1.1.4-5, `IMG_20200608_111614.jpg` | CC-BY-SA-4.0, Joao Eriberto Mota Filho |
| table | 4000 x 3000 | Xiaomi Mi A3, ISO 382 | dinner table and picture frames, indoors at night | forensics-samples-files 1.1.4-5, `IMG_20191224_234846.jpg` | CC-BY-SA-4.0, Joao Eriberto Mota Filho |
| dogiso | 4000 x 3000 | Xiaomi Mi A3, ISO 1792 | a dog on a tiled floor, indoors at night, noisy | forensics-samples-files 1.1.4-5, `IMG_20200124_231153.jpg` | CC-BY-SA-4.0, Joao Eriberto Mota Filho |
| dandelions | 5312 x 2988 | not recorded (no EXIF; a native 16:9 size of 16-megapixel phone cameras) | dandelion seed heads against the light, large blurred areas | lomiri-wallpapers-16.04 20.04.0-2, `seeding_by_Clements_Engelhardt.jpg` | CC0-1.0, Clemens Engelhardt |

`bench/report/fetch_camera_images.sh` fetches them, checks the JPEG files'
sha256 and writes the PPM files.
EOF
mv "$DEST/README.md.tmp" "$DEST/README.md"
