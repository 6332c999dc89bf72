#!/bin/sh
# Peers side by side on the bundled noisy photograph (Gaussian noise of 12 levels per sample): ffmpeg's dctdnoiz,
# nlmeans and bm3d and this library's example host (noise estimated, then told the true level); prints PSNR
# against the clean photograph and wall time for each. The same methods and settings as bench/denoise_quality.py,
# which writes the full table over three photographs and four noise levels.
#
#   bench/peers.sh [build folder, default build/release]
#
# Needs ffmpeg and matplotlib (Debian packages ffmpeg, python3-matplotlib), which the script installs when they
# are missing and it runs as root; the library's own build and CI do not need them.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
exec /usr/bin/python3 "$here/bench/denoise_quality.py" --bundled --build "${1:-$here/build/release}"
