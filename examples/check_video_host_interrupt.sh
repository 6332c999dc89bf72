#!/usr/bin/env bash
# Stop signals (SIGINT, SIGTERM, SIGHUP alike) and stalls of the video host. Its output always ends on a whole frame,
# and a host stopped by signals exits 128 + the number of the first.
#  - The input stalls (a fifo fed eight frames, then held open without data): --frames 5 ends once the fifth frame
#    is written, waiting for no frame it does not use; one signal ends the run at once, an orderly end after the five
#    frames the input allowed.
#  - The output stalls inside a frame (a fifo the test stops reading, with frames larger than a pipe holds): one
#    signal cannot end the run, which waits for the output; a second stops it once the frame being written is out,
#    which is when the test reads on; a third ends it at once.
#  - A signal ignored when the host starts (nohup) stays ignored: the run goes on until a signal that is not.
# Each signal is sent once the one before was taken (no longer pending), so that none merges with another; the
# signals sent together are alike, so that the status does not depend on which handler runs first. The hosts are
# started with SIGINT as from a terminal (stoppable), which a script's background commands otherwise ignore.
set -euo pipefail
source "$(dirname "$0")/host_checks.sh"
pattern=$1 host=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
trap 'kill $(jobs -p) 2> /dev/null || true; rm -rf "$work"' EXIT

signalNumber() { kill -l "$1"; }
# Fails unless file $1 holds the header line and a whole number (at least $2) of frames of $3 bytes; prints it.
wholeFrames() {
  local size header
  size=$(stat -c %s "$1")
  header=$(head -n 1 "$1" | wc -c)
  (((size - header) % $3 == 0 && (size - header) / $3 >= $2)) ||
    fail "$1: $size bytes is not a header and at least $2 whole frames of $3 bytes"
  echo $(((size - header) / $3))
}

# The input stalls. Output frames 0 to 4 need source frames up to 7 only; frame 5 waits for frame 8.
"$pattern" 48 40 8 420 > "$work/eight.y4m"
frame=$((6 + 96 * 80 + 2 * 48 * 40))
made=5
# Starts the host on a fifo fed eight frames and then held open, with `stall_host`'s arguments after the host's own
# (a command before the host: env's options); sets host_pid and feeder_pid.
stall_host() {
  rm -f "$work/stall" "$work/out.y4m"
  mkfifo "$work/stall"
  (cat "$work/eight.y4m" && exec sleep 600) > "$work/stall" &
  feeder_pid=$!
  "${stoppable[@]}" "${env_options[@]}" "$host" "$work/stall" "$work/out.y4m" --quiet "$@" 2> "$work/err.txt" &
  host_pid=$!
}
env_options=()
# The frames the input allows are out.
stalled() {
  within sh -c 'test "$(stat -c %s "$1" 2> /dev/null || echo 0)" -ge "$2"' sh "$work/out.y4m" $((made * frame)) ||
    fail "the frames before the stall never came"
}

stall_host --frames "$made"
end_of "$host_pid"
((status == 0)) || fail "--frames $made on a stalled input: exit $status"
(($(wholeFrames "$work/out.y4m" "$made" "$frame") == made)) || fail "--frames $made: not $made frames written"
kill "$feeder_pid"

for signal in INT TERM HUP; do
  stall_host
  stalled
  kill "-$signal" "$host_pid"
  end_of "$host_pid"
  ((status == 128 + $(signalNumber "$signal"))) || fail "SIG$signal: exit $status"
  grep -q "^stopped after $made frames$" "$work/err.txt" || fail "SIG$signal: no 'stopped after $made frames'"
  (($(wholeFrames "$work/out.y4m" "$made" "$frame") == made)) || fail "SIG$signal: not $made frames written"
  kill "$feeder_pid"
done

# nohup: SIGHUP, ignored at the start, stays ignored; SIGTERM then stops the run.
env_options=(--ignore-signal=HUP)
stall_host
stalled
kill -HUP "$host_pid"
within signals_taken "$host_pid" || fail "the host did not take SIGHUP"
sleep 0.3
kill -0 "$host_pid" 2> /dev/null || fail "an ignored SIGHUP ended the run"
kill -TERM "$host_pid"
end_of "$host_pid"
((status == 128 + $(signalNumber TERM))) || fail "SIGTERM after an ignored SIGHUP: exit $status"
kill "$feeder_pid"
env_options=()

# The output stalls: frames of 512 x 384 (294918 bytes), more than a pipe's 64 KiB.
"$pattern" 256 192 12 420 > "$work/large.y4m"
frame=$((6 + 512 * 384 + 2 * 256 * 192))
header=$(printf 'YUV4MPEG2 W512 H384 F25:1 Ip A1:1 C420jpeg\n' | wc -c)
for signals in "INT INT" "TERM TERM" "HUP HUP" "TERM TERM TERM"; do
  set -- $signals
  rm -f "$work/out.fifo"
  mkfifo "$work/out.fifo"
  "${stoppable[@]}" "$host" "$work/large.y4m" "$work/out.fifo" --quiet 2> "$work/err.txt" &
  host_pid=$!
  exec 3< "$work/out.fifo"
  # The header, two frames and the first byte of the third, then nothing: the host is inside the third frame and
  # stalls there, as the rest of it does not fit the pipe.
  head -c $((header + 2 * frame + 1)) <&3 > "$work/out.y4m"
  for signal in "$@"; do
    kill "-$signal" "$host_pid"
    within signals_taken "$host_pid" || fail "the host did not take SIG$1"
  done
  if (($# == 2)); then
    # The second signal is what ends the run: it is told at once, and the host ends once the frame is out.
    within grep -q "^stopped$" "$work/err.txt" || fail "SIG$1, SIG$2: no hard stop"
    cat <&3 >> "$work/out.y4m"
  fi
  end_of "$host_pid"
  exec 3<&-
  ((status == 128 + $(signalNumber "$1"))) || fail "$signals: exit $status"
  ! grep -q "stopped after" "$work/err.txt" || fail "$signals: the run ended by itself"
  if (($# == 2)); then wholeFrames "$work/out.y4m" 3 "$frame" > /dev/null; fi
done
echo "video host interrupt: ok"
