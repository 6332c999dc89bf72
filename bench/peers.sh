#!/bin/sh
# Peers side by side: ffmpeg's dctdnoiz, nlmeans and bm3d filters and this library's example host on the same
# noisy photograph (the bundled one with Gaussian noise of 12 levels per sample); prints PSNR against the clean
# photograph and wall time for each.
#
#   bench/peers.sh [build folder, default build/release]
#
# Needs ffmpeg (Debian package ffmpeg), which this script installs when it is missing and it runs as root; the
# library's own build and CI do not need it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build/release"}
clean="$here/data/evening-glow.png"
noisy="$here/data/evening-glow-noisy12.png"
level=12
host="$build/examples/qvdenoise_host"
. "$here/bench/peer_setup.sh"

psnr() {
  ffmpeg -hide_banner -nostats -i "$1" -i "$clean" -lavfi psnr -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p' | tail -n 1
}

row() {  # name, seconds, output file
  printf '%-34s %8s dB %8.2f s\n' "$1" "$(psnr "$3")" "$2"
}

printf '%-34s %11s %10s\n' "method" "PSNR" "time"
row "noisy input (sigma $level)" 0 "$noisy"

run_ffmpeg() {  # name, filter
  t0=$(now)
  ffmpeg -hide_banner -loglevel error -y -i "$noisy" -vf "$2" "$out/$1.png"
  t1=$(now)
  row "ffmpeg $2" "$(echo "$t1 - $t0" | bc)" "$out/$1.png"
}

run_ffmpeg dctdnoiz "dctdnoiz=sigma=$level"
run_ffmpeg nlmeans "nlmeans=s=$level"
# bm3d's sigma is in transform units, a multiple of the noise level of the RGB planes; three multiples.
for k in 4 8 16; do
  run_ffmpeg "bm3d$k" "format=gbrp,bm3d=sigma=$((k * level)),format=rgb24"
done

# The example host as it comes (noise estimated, default arguments), then told the true noise level. Its time
# includes building the denoiser for the profile (transform planning), which a host keeps across images.
t0=$(now)
"$host" "$noisy" "$out/ours.png" 2>/dev/null
t1=$(now)
row "qvdenoise_host (estimate)" "$(echo "$t1 - $t0" | bc)" "$out/ours.png"
t0=$(now)
"$host" "$noisy" "$out/ours_known.png" --noise "$level" 2>/dev/null
t1=$(now)
row "qvdenoise_host --noise $level" "$(echo "$t1 - $t0" | bc)" "$out/ours_known.png"
