#!/bin/sh
# The 2x video engine against ffmpeg's Lanczos scaling on a synthetic pan whose truth is known: crops of the bundled
# photograph moving by (3, 1) pixels per frame are the truth, and the same crops reduced to half size the input.
# Both enlargements are compared with the truth (PSNR of all planes and of the luma, over all frames and over the
# frames that have all seven sources) and timed.
#
# The two methods place the samples of the small frame differently: ffmpeg's scaler takes a source sample as the
# centre of a 2 x 2 block of the large frame, the engine as its top-left sample. Each is shifted by half a large
# pixel against the other's convention, which costs PSNR. So the input is made both ways: "centred" (the mean of
# each 2 x 2 block, what ffmpeg's area scaler gives) and "co-sited" (a [1 2 1] binomial centred on the even
# samples, then every second row and column).
#
#   bench/rez2x_quality.sh [build folder, default build/release] [frames, default 30]
#
# Needs ffmpeg (Debian package ffmpeg), which this script installs when it is missing and it runs as root; the
# library's own build and CI do not need it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build/release"}
frames=${2:-30}
photo="$here/data/evening-glow.png"
host="$build/examples/qvrez2x_host"
. "$here/bench/peer_setup.sh"

w=960 h=720
ff() { ffmpeg -hide_banner -nostats -loglevel error -y "$@"; }

# Truth: frame n is the crop at (3n, n) of the photograph (1280 x 800 allows 106 frames).
ff -loop 1 -i "$photo" -frames:v "$frames" -vf "crop=$w:$h:3*n:n,format=yuv444p" -f yuv4mpegpipe "$out/truth444.y4m"
ff -i "$out/truth444.y4m" -vf format=yuv420p -f yuv4mpegpipe "$out/truth.y4m"
ff -i "$out/truth444.y4m" -vf "scale=$((w / 2)):$((h / 2)):flags=area,format=yuv420p" -f yuv4mpegpipe \
  "$out/centred.y4m"
binomial="'1 2 1 2 4 2 1 2 1'"
evens="il=l=d:c=d,crop=iw:ih/2:0:0"
ff -i "$out/truth444.y4m" -vf "convolution=0m=$binomial:0rdiv=1/16:1m=$binomial:1rdiv=1/16:2m=$binomial:2rdiv=1/16,\
$evens,transpose=1,$evens,transpose=2,format=yuv420p" -f yuv4mpegpipe "$out/cosited.y4m"

# PSNR of a result against the truth: "all-planes luma middle-frames-luma".
psnr() {
  ff -i "$1" -i "$out/truth.y4m" -lavfi "psnr=stats_file=$out/stats.txt" -f null -
  awk -v n="$frames" '
    { for (i = 1; i <= NF; i++) { split($i, kv, ":"); v[kv[1]] = kv[2] }
      f = v["n"]; mse += v["mse_avg"]; msey += v["mse_y"]
      if (f > 3 && f <= n - 3) { midy += v["mse_y"]; mid++ } }
    function db(m) { return m > 0 ? 10 * log(255 * 255 / m) / log(10) : 99 }
    END { printf "%6.2f dB %6.2f dB %6.2f dB", db(mse / NR), db(msey / NR), mid ? db(midy / mid) : 0 }' "$out/stats.txt"
}

row() {  # name, seconds, output file
  printf '%-40s %s %7.2f fps\n' "$1" "$(psnr "$3")" "$(echo "$frames $2" | awk '{ print $1 / $2 }')"
}

printf '%d frames of %dx%d enlarged to %dx%d; %d cores, load %s\n' "$frames" $((w / 2)) $((h / 2)) "$w" "$h" \
  "$(nproc)" "$(cut -d ' ' -f 1 /proc/loadavg)"

run_host() {  # name, input, output, options...
  name=$1 input=$2 file=$3
  shift 3
  t0=$(now)
  "$host" "$input" "$file" --quiet "$@" 2>/dev/null
  t1=$(now)
  row "$name" "$(echo "$t1 $t0" | awk '{ print $1 - $2 }')" "$file"
}

for geometry in centred cosited; do
  echo
  printf '%-40s %9s %9s %9s %11s\n' "input $geometry" "PSNR all" "PSNR Y" "Y middle" speed
  for flags in bicubic lanczos; do
    t0=$(now)
    ff -i "$out/$geometry.y4m" -vf "scale=$w:$h:flags=$flags" -pix_fmt yuv420p -f yuv4mpegpipe "$out/ff.y4m"
    t1=$(now)
    row "ffmpeg scale flags=$flags" "$(echo "$t1 $t0" | awk '{ print $1 - $2 }')" "$out/ff.y4m"
  done
  run_host "qvrez2x_host (defaults)" "$out/$geometry.y4m" "$out/engine.y4m"
  run_host "qvrez2x_host --sharpen 1.0" "$out/$geometry.y4m" "$out/engine.y4m" --sharpen 1.0
  run_host "qvrez2x_host --balance 0 (one frame)" "$out/$geometry.y4m" "$out/engine.y4m" --balance 0
  run_host "qvrez2x_host --strength 0.5 --sharpen 1" "$out/$geometry.y4m" "$out/engine.y4m" --strength 0.5 \
    --sharpen 1.0
done
