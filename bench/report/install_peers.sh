#!/usr/bin/env bash
# Installs the peer codecs and tools that report.py compares against,
# from Debian's packages. Run as root (or through sudo).
#   optipng + netpbm   PNG (netpbm's pngtopnm decodes for the pixel check)
#   webp               cwebp / dwebp
#   libjxl-tools       cjxl / djxl
#   libcharls-dev      JPEG-LS library for the jls_codec driver
#   libopenjp2-tools   opj_compress / opj_decompress
#   zstd, xz-utils     general-purpose compressors on the raw PPM
#   time               GNU time: peak memory of each run (bench/measure.py)
#   python3-matplotlib the plot
set -euo pipefail
packages=(optipng netpbm webp libjxl-tools libcharls-dev libopenjp2-tools
          zstd xz-utils time python3-matplotlib)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
