#!/bin/sh
# The deinterlace-only engine against ffmpeg's bwdif and yadif (send_field: one frame per field, at the field rate)
# on two interlaced sequences whose truth is known, made from the bundled photograph: a pan (crops moving by (3, 1)
# pixels per field) and a still scene (one crop). The progressive frames at the field rate are the truth; the
# interlaced input takes, for each frame, the top field from one of them and the bottom field from the next (top
# field first). Every method gives one frame per field; each is compared with the truth (PSNR of all planes and of
# the luma, over all frames and over the frames away from the ends of the sequence, where every method has its
# neighbours in time) and timed.
#
#   bench/deinterlace_quality.sh [build folder, default build/release] [fields, default 50]
#
# Needs ffmpeg (Debian package ffmpeg), which this script installs when it is missing and it runs as root; the
# library's own build and CI do not need it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build/release"}
fields=${2:-50}
photo="$here/data/evening-glow.png"
host="$build/examples/qvrez2x_host"
. "$here/bench/peer_setup.sh"

w=720 h=576
ff() { ffmpeg -hide_banner -nostats -loglevel error -y "$@"; }

# Truth at the field rate (50 a second): the pan's frame n is the crop at (3n, n); the still scene's every frame the
# crop at (200, 100). Interlaced input at 25 frames a second, top field first.
ff -loop 1 -framerate 50 -i "$photo" -frames:v "$fields" -vf "crop=$w:$h:3*n:n,format=yuv420p" \
  -f yuv4mpegpipe "$out/truth_pan.y4m"
ff -loop 1 -framerate 50 -i "$photo" -frames:v "$fields" -vf "crop=$w:$h:200:100,format=yuv420p" \
  -f yuv4mpegpipe "$out/truth_still.y4m"
for scene in pan still; do
  ff -i "$out/truth_$scene.y4m" -vf "tinterlace=mode=interleave_top,setfield=tff" -f yuv4mpegpipe \
    "$out/interlaced_$scene.y4m"
done

# PSNR of a result against the truth of the scene: "all-planes luma middle-frames-luma".
psnr() {
  ff -i "$1" -i "$out/truth_$2.y4m" -lavfi "psnr=stats_file=$out/stats.txt" -f null -
  awk -v n="$fields" '
    { for (i = 1; i <= NF; i++) { split($i, kv, ":"); v[kv[1]] = kv[2] }
      f = v["n"]; mse += v["mse_avg"]; msey += v["mse_y"]
      if (f > 8 && f <= n - 8) { midy += v["mse_y"]; mid++ } }
    function db(m) { return m > 0 ? 10 * log(255 * 255 / m) / log(10) : 99 }
    END { printf "%6.2f dB %6.2f dB %6.2f dB", db(mse / NR), db(msey / NR), mid ? db(midy / mid) : 0 }' "$out/stats.txt"
}

row() {  # name, seconds, output file, scene
  printf '%-44s %s %7.2f fps\n' "$1" "$(psnr "$3" "$4")" "$(echo "$fields $2" | awk '{ print $1 / $2 }')"
}

printf '%d fields of %dx%d (%d interlaced frames); %d cores, %s threads, load %s\n' "$fields" "$w" "$h" $((fields / 2)) \
  "$(nproc --all)" "${OMP_NUM_THREADS:-all}" "$(cut -d ' ' -f 1 /proc/loadavg)"

run_host() {  # name, scene, options...
  name=$1 scene=$2
  shift 2
  t0=$(now)
  "$host" "$out/interlaced_$scene.y4m" "$out/engine.y4m" --deinterlace --quiet "$@" 2>/dev/null
  t1=$(now)
  row "$name" "$(echo "$t1 $t0" | awk '{ print $1 - $2 }')" "$out/engine.y4m" "$scene"
}

for scene in pan still; do
  echo
  printf '%-44s %9s %9s %9s %11s\n' "$scene" "PSNR all" "PSNR Y" "Y middle" speed
  for filter in bwdif yadif; do
    t0=$(now)
    ff -i "$out/interlaced_$scene.y4m" -vf "$filter=mode=send_field:parity=tff:deint=all" -f yuv4mpegpipe \
      "$out/ff.y4m"
    t1=$(now)
    row "ffmpeg $filter=mode=send_field" "$(echo "$t1 $t0" | awk '{ print $1 - $2 }')" "$out/ff.y4m" "$scene"
  done
  run_host "qvrez2x_host --deinterlace (defaults)" "$scene"
  run_host "qvrez2x_host --deinterlace --field-balance 1" "$scene" --field-balance 1
  run_host "qvrez2x_host --deinterlace --field-strength 0.5" "$scene" --field-strength 0.5
done
