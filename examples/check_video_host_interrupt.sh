#!/usr/bin/env bash
# Ctrl-C while the video host's input stalls: the host ends at once (exit 130) with the frames written so far, each
# whole; pressed twice, likewise. The input is a fifo fed eight frames and then held open without data.
set -euo pipefail
pattern=$1 host=$2 work=$3
mkdir -p "$work"
trap 'kill $(jobs -p) 2> /dev/null || true' EXIT
"$pattern" 48 40 8 420 > "$work/eight.y4m"
header=$(printf 'YUV4MPEG2 W96 H80 F25:1 Ip A1:1 C420jpeg\n' | wc -c)
frame=$((6 + 96 * 80 + 2 * 48 * 40))
# Output frames 0 to 4 need source frames up to 7 only; frame 5 waits for frame 8.
made=5

# Succeeds once the command does, trying for ten seconds at most.
within() {
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}

for presses in 1 2; do
  rm -f "$work/stall" "$work/out.y4m"
  mkfifo "$work/stall"
  (cat "$work/eight.y4m" && exec sleep 60) > "$work/stall" &
  feeder=$!
  "$host" "$work/stall" "$work/out.y4m" --quiet 2> "$work/err.txt" &
  pid=$!
  within sh -c 'test "$(stat -c %s "$1" 2> /dev/null || echo 0)" -ge "$2"' sh "$work/out.y4m" \
    $((header + made * frame)) || { echo "the frames before the stall never came" >&2; exit 1; }
  for _ in $(seq "$presses"); do kill -INT "$pid"; done
  if ! within sh -c '! kill -0 "$1" 2> /dev/null' sh "$pid"; then
    echo "Ctrl-C ($presses) did not end the host" >&2
    exit 1
  fi
  status=0
  wait "$pid" || status=$?
  test "$status" -eq 130
  # An orderly end, not a death by the signal.
  grep -E -q "cancelled after $made frames|stopped" "$work/err.txt"
  test "$(stat -c %s "$work/out.y4m")" -eq $((header + made * frame))
  kill "$feeder"
  wait "$feeder" 2> /dev/null || true
done
echo "video host interrupt: ok"
