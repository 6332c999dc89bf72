#!/usr/bin/env bash
# End-to-end rate of the example video host (Y4M in and out, reading, conversion and writing included): generates a
# panning stream with y4m_pattern, then times qvrez2x_host over it in each mode and prints output frames per second.
# The output goes to /dev/null, so the disk does not enter the figure. Compare with the engines' own rate:
#   build/release/bench/rkdll_bench --benchmark_filter='Engines/(Rez2X|Deint|RezDI2X)/8u/w:720/h:576/threads:8'
#
# Usage: bench/host_rate.sh [build-dir] [width] [height] [frames] [threads]
#   defaults: build/release 720 576 50 8
set -euo pipefail
build=${1:-build/release}
w=${2:-720} h=${3:-576} frames=${4:-50} threads=${5:-8}
pattern=$build/examples/y4m_pattern host=$build/examples/qvrez2x_host
for tool in "$pattern" "$host"; do
  [ -x "$tool" ] || { echo "missing $tool (build the examples)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$pattern" "$w" "$h" "$frames" 420 > "$work/progressive.y4m"
"$pattern" "$w" "$h" "$frames" 420 tff > "$work/interlaced.y4m"

# mode name, input, output frames per input frame, host flags
run() {
  local name=$1 input=$2 per=$3
  shift 3
  local start end
  start=$(date +%s.%N)
  OMP_NUM_THREADS=$threads "$host" "$input" /dev/null --quiet "$@"
  end=$(date +%s.%N)
  awk -v n="$name" -v f=$((frames * per)) -v s="$start" -v e="$end" -v t="$threads" -v w="$w" -v h="$h" \
    'BEGIN { printf "%-16s %dx%d threads %d: %d output frames in %.2f s = %.2f frames/s\n", n, w, h, t, f, e - s, f / (e - s) }'
}
# The host's own defaults are the values recommended for real video; the engines' benchmarks run the library's
# defaults, so the host is given those here and both figures time the same work.
enlarge=(--strength 4 --grid-strength 0 --balance 0.65 --presharpen 1.1 --sharpen 1.1 --candidates 3)
fields=(--field-candidates 2 --field-strength 4 --field-prior 0.03 --field-balance 0.65)
run 2x "$work/progressive.y4m" 1 "${enlarge[@]}"
run deinterlace "$work/interlaced.y4m" 2 --deinterlace "${fields[@]}"
run deinterlace-2x "$work/interlaced.y4m" 2 --deinterlace-2x "${fields[@]}" "${enlarge[@]}"
