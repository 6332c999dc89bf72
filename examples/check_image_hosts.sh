#!/usr/bin/env bash
# Runs the still-image hosts on bad command lines, bad files and outputs they cannot write, and checks that each ends
# with a message naming the problem and a non-zero exit status that is not a signal's (no abort, no crash), that
# what can be known about the output is refused before the work, that an output is replaced only by a whole file
# (a refusal, a failed write or a stop signal leaves what stood there byte for byte, and no temporary file), and
# that good input still works.
set -euo pipefail
source "$(dirname "$0")/host_checks.sh"
denoise=$1 unblock=$2 trace=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
trap 'kill $(jobs -p) 2> /dev/null || true; rm -rf "${reach:-}"' EXIT

# The denoise host prints the noise profile once it has estimated the noise: a refusal before the work has none.
refused_before_the_denoise() {
  ! grep -q "noise profile" err.txt || fail "refused only after the work"
}

# refused_before_reading <exit status> <message> <host> <output> [as_user]: the host refuses the output before it
# opens its input, a fifo nothing ever writes (a host that read it would wait until the timeout ends it).
refused_before_reading() {
  local want=$1 text=$2 host=$3 output=$4 prefix=${5:-}
  [[ -p unread.ppm ]] || mkfifo unread.ppm
  expect_exit "$want" "$text" $prefix timeout 20 "$host" unread.ppm "$output"
}

# same_bytes <file> <copy of what it held>
same_bytes() {
  cmp -s "$1" "$2" || fail "$1 changed"
}

# no_temporary_files [folder]: the hosts' temporary files are hidden ones beside the output.
no_temporary_files() {
  local left
  left=$(find "${1:-.}" -maxdepth 1 -name '.?*')
  [[ -z $left ]] || fail "left behind: $left"
}

# temporary_file_of <output> [find's test]: the output's temporary file exists (and passes the test).
temporary_file_of() {
  [[ -n $(find . -maxdepth 1 -name ".$1.*" "${@:2}") ]]
}

# The process is stopped (SIGSTOP).
is_stopped() {
  [[ $(sed -E 's/.*\) (.).*/\1/' "/proc/$1/stat") == T ]]
}

# A small 8-bit image, as PPM and, through the host, as JPEG.
{ printf 'P6\n64 48\n255\n'; head -c $((64 * 48 * 3)) /dev/urandom; } > small.ppm
"$denoise" small.ppm small.jpg --noise 5 --strength 0 2> /dev/null
"$unblock" small.ppm unblocked.png 50 4 2 > /dev/null
"$unblock" small.jpg unblocked.ppm > /dev/null

# Option values: not a number, or out of range.
expect_refusal "--noise: 'abc' is not a number from 0 to 255" "$denoise" small.ppm out.png --noise abc
expect_refusal "--noise: '300' is not a number from 0 to 255" "$denoise" small.ppm out.png --noise 300
expect_refusal "--median: '99' is not a whole number from 0 to 5" "$denoise" small.ppm out.png --median 99
expect_refusal "--strength: '1x' is not a number from 0 to 4" "$denoise" small.ppm out.png --strength 1x
expect_refusal "--chroma-reduction: '-1' is not a number from 0 to 1" \
  "$denoise" small.ppm out.png --chroma-reduction -1
expect_refusal "--profile: '0.5,0.01' is not six numbers" "$denoise" small.ppm out.png --profile 0.5,0.01
expect_refusal "--profile value 2: 'x' is not a number from 0 to 4" \
  "$denoise" small.ppm out.png --profile 0.5,x,0,0.5,0.01,0
expect_refusal "unknown option --unknown" "$denoise" small.ppm out.png --unknown 1
expect_refusal "quality: 'abc' is not a whole number from 1 to 100" "$unblock" small.ppm out.ppm abc
expect_refusal "shiftStep: '0' is not a whole number from 1 to 8" "$unblock" small.ppm out.ppm 30 0
expect_refusal "mode: '2x' is not a whole number from 0 to 255" "$unblock" small.ppm out.ppm 30 1 2x
test ! -e out.png || fail "out.png was made"
test ! -e out.ppm || fail "out.ppm was made"

# Files that are missing, cut short, damaged or declare far more pixels than they hold.
expect_refusal "cannot open missing.png: No such file or directory" "$denoise" missing.png out.png
expect_refusal "cannot open missing.ppm: No such file or directory" "$unblock" missing.ppm out.ppm
{ printf 'P6\n100000 100000\n255\n'; head -c 100 /dev/zero; } > huge.ppm
expect_refusal "huge.ppm: PPM shorter than its header says" "$denoise" huge.ppm out.png
printf 'P6\n65500 65500\n255\n' > huge19.ppm
expect_refusal "huge19.ppm: PPM shorter than its header says" "$unblock" huge19.ppm out.ppm
# Signature, an IHDR of 100000 x 100000 8-bit RGB, a little IDAT and IEND.
printf '\x89PNG\r\n\x1a\n' > huge.png
printf '\x00\x00\x00\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x02\x00\x00\x00\x27\x30\x9c\x9f' >> huge.png
printf '\x00\x00\x00\x0dIDAT\x78\x9c\x63\x60\x18\x05\xc4\x02\x00\x01\x2c\x00\x01\x07\x8a\xc6\x2e' >> huge.png
printf '\x00\x00\x00\x00IEND\xae\x42\x60\x82' >> huge.png
expect_refusal "huge.png: PNG header declares 100000 x 100000 pixels" "$denoise" huge.png out.png
# The small JPEG's frame header made to say 40000 x 40000.
cp small.jpg huge.jpg
sof=$(LC_ALL=C grep -obUaP '\xff\xc0' huge.jpg | head -n 1 | cut -d: -f1)
printf '\x9c\x40\x9c\x40' | dd of=huge.jpg bs=1 seek=$((sof + 5)) conv=notrunc status=none
expect_refusal "huge.jpg: JPEG header declares 40000 x 40000 pixels" "$denoise" huge.jpg out.png
head -c $(($(stat -c %s small.jpg) - 1000)) small.jpg > cut.jpg
expect_refusal "cut.jpg: cannot decode JPEG" "$denoise" cut.jpg out.png
expect_refusal "cut.jpg: cannot decode JPEG" "$unblock" cut.jpg out.ppm
test ! -e out.png || fail "out.png was made"
test ! -e out.ppm || fail "out.ppm was made"
# A whole 20000 x 20000 PPM (sparse) with too little memory to hold it.
printf 'P6\n20000 20000\n255\n' > big.ppm
truncate -s $((19 + 20000 * 20000 * 3)) big.ppm
expect_refusal "not enough memory" bash -c 'ulimit -v 800000 && exec "$0" big.ppm out.png' "$denoise"

# What can be known about the output is refused before the work, with the system's reason, and leaves what stood
# there as it was: a 16-bit image to a JPEG (known once the input is read), a name of no format, a folder that is
# missing or cannot be written, another user's file in a sticky folder (which the rename could not replace).
{ printf 'P6\n64 48\n65535\n'; head -c $((64 * 48 * 6)) /dev/urandom; } > deep.ppm
cp small.jpg keep.jpg
expect_exit 1 "keep.jpg: JPEG holds 8-bit samples only, and the image has 16-bit ones (.png and .ppm hold 16-bit" \
  "$denoise" deep.ppm keep.jpg
refused_before_the_denoise
same_bytes keep.jpg small.jpg
for host in "$denoise" "$unblock"; do
  refused_before_reading 2 "out.bmp: write .png, .ppm or .jpg" "$host" out.bmp
  refused_before_reading 1 "cannot create nodir/o.png: No such file or directory" "$host" nodir/o.png
done
no_temporary_files

# The permission cases run as an unprivileged user, whom permissions bind (as_user), in a folder of their own under
# /tmp with copies of the hosts and their library: that user may not reach the build folder (a checkout under /root).
reach=$(mktemp -d /tmp/qv_image_hosts.XXXXXX)
chmod 755 "$reach"
cp "$denoise" "$unblock" small.ppm "$reach/"
cp -L "$(ldd "$denoise" | awk '/libqvrestore/ { print $3 }')" "$reach/"
cd "$reach"
export LD_LIBRARY_PATH=$reach
mkdir locked
chmod 555 locked
mkdir -m 1777 sticky
"$unblock" small.ppm sticky/theirs.png > /dev/null
chmod 666 sticky/theirs.png
cp sticky/theirs.png theirs.orig
for host in "$reach/$(basename "$denoise")" "$reach/$(basename "$unblock")"; do
  refused_before_reading 1 "cannot create locked/o.png: Permission denied" "$host" locked/o.png as_user
  if (($(id -u) == 0)); then
    refused_before_reading 1 "cannot replace sticky/theirs.png: it is another user's file in a folder where only a" \
      "$host" sticky/theirs.png as_user
    same_bytes sticky/theirs.png theirs.orig
    # The user's own file in the same folder is replaced.
    as_user "$host" small.ppm sticky/mine.png > "$work/out.txt" 2> "$work/err.txt" ||
      fail "$host: the user's own file in the sticky folder"
  fi
done
if (($(id -u) != 0)); then
  echo "note: the sticky-folder case needs another user's file: run the checks as root to include it" >&2
fi
chmod 755 locked
no_temporary_files
no_temporary_files sticky
unset LD_LIBRARY_PATH
cd "$work"
rm -rf "$reach"

# An image too small for the noise estimate is refused before it, with the least size; --profile needs none.
{ printf 'P6\n3 3\n255\n'; head -c 27 /dev/urandom; } > tiny.ppm
expect_exit 1 "tiny.ppm: 3 x 3 pixels is too small to estimate its noise: the least is 4 x 4" \
  "$denoise" tiny.ppm out.png
expect_exit 1 "the least is 4 x 4" "$denoise" tiny.ppm out.png --noise 5
expect_exit 1 "the least is 4 x 4" "$denoise" --estimate tiny.ppm
test ! -e out.png || fail "out.png was made"
"$denoise" tiny.ppm tiny.png --profile 0.5,0.01,0,0.5,0.0025,0 2> err.txt || fail "3 x 3 with --profile"

# --estimate prints the profile only: an option with it would have no effect and is refused.
expect_exit 2 "--estimate only prints the noise profile: --strength has no effect with it" \
  "$denoise" --estimate small.ppm --strength 2
expect_exit 2 "--estimate only prints the noise profile: --noise has no effect with it" \
  "$denoise" --noise 5 --estimate small.ppm

# The standard output carries a result only with --estimate and --help: a closed one is refused, a failed write to it
# fails the host; both hosts print their usage there.
expect_exit 1 "the standard output is closed" sh -c '"$1" --estimate small.ppm >&-' sh "$denoise"
expect_exit 1 "cannot write the standard output (No space left on device)" \
  sh -c '"$1" --estimate small.ppm > /dev/full' sh "$denoise"
for host in "$denoise" "$unblock"; do
  "$host" --help > help.txt 2> err.txt || fail "$host --help: exit $?"
  grep -q "^usage: $(basename "$host")" help.txt || fail "$host --help printed no usage"
  expect_exit 1 "cannot write the standard output (No space left on device)" sh -c '"$1" --help > /dev/full' sh "$host"
done

# The profile --estimate prints is one --profile takes, also for a black-and-white scan, whose noise reads highest.
{ printf 'P6\n64 48\n255\n'; head -c $((64 * 48)) /dev/urandom | od -An -v -tu1 -w1 |
  awk '{ c = $1 < 128 ? 0 : 255; printf "%c%c%c", c, c, c }'; } > scan.ppm
"$denoise" --estimate scan.ppm > estimate.txt 2> err.txt || fail "--estimate of a scan: $(cat err.txt)"
profile=$(sed -E 's/^noise profile: ([^ ]*) .*/\1/' estimate.txt)
"$denoise" scan.ppm scan.png --profile "$profile" 2> err.txt || fail "--profile $profile: $(cat err.txt)"

# A closed standard error is opened on nothing before any file is, so that no message lands in an output: the
# outputs are whole images, and the old file is replaced.
cp small.jpg quiet.png
"$denoise" small.ppm quiet.png --noise 5 2>&- || fail "qvdenoise_host with standard error closed: exit $?"
[[ $(head -c 4 quiet.png | od -An -tx1 | tr -d ' ') == 89504e47 ]] || fail "quiet.png is not a PNG"
"$unblock" quiet.png quiet.ppm > out.txt 2> err.txt || fail "quiet.png does not read back: $(cat err.txt)"

# An image with alpha (4 x 4 RGBA) is read without it, and the hosts say so.
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x04\x00\x00\x00\x04\x08\x06\x00\x00\x00\xa9\xf1\x9e\x7e' \
  > alpha.png
printf '\x00\x00\x00\x33IDAT\x78\xda\x15\xc8\x31\x01\x00\x30\x08\x04\x31\xe6\xce\xc8\x41\xce\xcf\x68\xa8\x80' >> alpha.png
printf '\x17\x81\x9c\xca\xea\x31\x64\x49\xe4\x79\xb7\x20\x18\x91\x45\x40\x70\x6d\x34\x01\xc1\xbd\x31\x04\x04' >> alpha.png
printf '\xe3\x03\xc1\x11\x1e\xd1\xb1\xc4\xa8\xcd\x00\x00\x00\x00IEND\xae\x42\x60\x82' >> alpha.png
for host in "$denoise" "$unblock"; do
  "$host" alpha.png opaque.png > out.txt 2> err.txt || fail "$host on an RGBA PNG: $(cat err.txt)"
  grep -qF "note: alpha.png: the alpha channel is dropped" err.txt || fail "$host said nothing of the alpha channel"
  # The note has nowhere to go with standard error closed, and goes nowhere else.
  "$host" alpha.png opaque.ppm > out.txt 2>&- || fail "$host on an RGBA PNG with standard error closed: exit $?"
  [[ $(head -c 2 opaque.ppm) == P6 ]] || fail "opaque.ppm does not start as a PPM"
  "$unblock" opaque.ppm check.png > out.txt 2> err.txt || fail "opaque.ppm does not read back: $(cat err.txt)"
done
"$denoise" small.ppm opaque.png --noise 5 2> err.txt
! grep -q "alpha" err.txt || fail "an image without alpha was said to have one"

# A PPM of maxval 100 is read at full scale: its white (100) comes out as 255, not as 100 of 255.
{ printf 'P6\n16 16\n100\n'; head -c $((16 * 16 * 3)) /dev/zero | tr '\0' 'd'; } > white100.ppm
"$unblock" white100.ppm white.ppm > /dev/null 2> err.txt || fail "qvunblock on a PPM of maxval 100: $(cat err.txt)"
first=$(tail -c 3 white.ppm | od -An -tu1 | tr -s ' ' | cut -d' ' -f2)
((first >= 250)) || fail "white of maxval 100 came out as $first"

# A word that starts with "--" is an option, never a file, also where a file of that name exists.
cp small.ppm ./--small.ppm
for host in "$denoise" "$unblock"; do
  expect_exit 2 "unknown option --small.ppm" "$host" --small.ppm out.png
  expect_exit 2 "unknown option --out.png" "$host" small.ppm --out.png
done
test ! -e out.png || fail "out.png was made"
test ! -e ./--out.png || fail "--out.png was made"

# An output that is a symbolic link is written to the link's target, and stays a link.
mkdir linked
ln -s linked/real.png link.png
for host in "$denoise" "$unblock"; do
  cp unblocked.png linked/real.png
  "$host" small.ppm link.png > out.txt 2> err.txt || fail "writing through link.png"
  test -L link.png || fail "link.png is no longer a link"
  [[ $(readlink link.png) == linked/real.png ]] || fail "link.png points elsewhere"
  ! cmp -s linked/real.png unblocked.png || fail "linked/real.png was not written"
  "$unblock" linked/real.png check.ppm > /dev/null 2>&1 || fail "linked/real.png is not a whole image"
  no_temporary_files
  no_temporary_files linked
done

# The input given as the output through a symbolic link, with a file-size limit the output passes (noise does not
# compress): the write fails with the system's reason, and the input is left byte for byte.
{ printf 'P6\n128 96\n255\n'; head -c $((128 * 96 * 3)) /dev/urandom; } > noisy.ppm
"$unblock" noisy.ppm input.png 30 8 > /dev/null
cp input.png input.orig
ln -s input.png through.png
expect_exit 1 "cannot write through.png: File too large" \
  bash -c 'ulimit -f 8 && exec "$0" input.png through.png --noise 5' "$denoise"
expect_exit 1 "cannot write through.png: File too large" \
  bash -c 'ulimit -f 8 && exec "$0" input.png through.png 30 8' "$unblock"
same_bytes input.png input.orig
test -L through.png || fail "through.png is no longer a link"
no_temporary_files

# Stop signals. The input is a fifo, so that the signal comes at a known point: once the temporary file is made,
# while the host waits for its input. Nothing opens the fifo for writing, or a writer stalls after part of a file:
# either way the first signal ends the host within a second, with 128 + the signal, the old output and no temporary
# file. Background commands get SIGINT back as from a terminal (stoppable).
"$unblock" small.ppm kept.png > /dev/null
cp kept.png kept.orig
mkfifo feed.ppm
for host in "$denoise" "$unblock"; do
  for feeder in none part; do
    for signal in TERM HUP INT; do
      if [[ $feeder == part ]]; then
        (head -c 1000 small.ppm && exec sleep 600) > feed.ppm &
        feeder_pid=$!
      fi
      "${stoppable[@]}" "$host" feed.ppm kept.png > out.txt 2> err.txt &
      pid=$!
      within temporary_file_of kept.png || fail "no temporary file for kept.png ($feeder, $signal)"
      kill -s "$signal" "$pid"
      ended_within 2 "$pid"
      ((status == 128 + $(kill -l "$signal"))) || fail "exit status $status after SIG$signal ($feeder)"
      grep -q "stopped; nothing written" err.txt || fail "no word of the stop after SIG$signal ($feeder)"
      same_bytes kept.png kept.orig
      no_temporary_files
      if [[ $feeder == part ]]; then kill "$feeder_pid" 2> /dev/null || true; fi
    done
  done
done

# A signal ignored when the host starts (nohup, a script's trap '' TERM) stays ignored: the host waits on for its
# input, and then writes its output.
for host in "$denoise" "$unblock"; do
  for signal in HUP TERM; do
    env --ignore-signal="$signal" "$host" feed.ppm ignored.png > out.txt 2> err.txt &
    pid=$!
    within temporary_file_of ignored.png || fail "no temporary file for ignored.png ($signal)"
    kill -s "$signal" "$pid"
    sleep 0.3
    kill -0 "$pid" 2> /dev/null || fail "an ignored SIG$signal ended $host"
    cat small.ppm > feed.ppm
    end_of "$pid"
    ((status == 0)) || fail "exit status $status after an ignored SIG$signal"
    "$unblock" ignored.png check.ppm > /dev/null 2>&1 || fail "ignored.png is not a whole image"
    rm ignored.png
  done
done

# An endless stream after a valid signature is refused at its first malformed header bytes, not read on.
for start in 'P6\n' '\x89PNG\r\n\x1a\n' '\xff\xd8\xff'; do
  (printf "$start" && exec yes P6) > feed.ppm 2> /dev/null &
  feeder_pid=$!
  "$denoise" feed.ppm endless.png > out.txt 2> err.txt &
  pid=$!
  ended_within 5 "$pid"
  ((status == 1)) || fail "exit status $status on an endless stream after $start"
  grep -q "^feed.ppm: " err.txt || fail "no word of the malformed file after $start"
  kill "$feeder_pid" 2> /dev/null || true
  wait "$feeder_pid" 2> /dev/null || true
done
test ! -e endless.png || fail "endless.png was made"

# A second signal ends the host at once, through the hard stop, which removes the temporary file; the exit status is
# the first signal's. The first signal alone ends the wait for input at once, so both are sent while the host is
# paused and taken as it goes on, in an order that is the kernel's: either can be the first.
for host in "$denoise" "$unblock"; do
  "$host" feed.ppm kept.png > out.txt 2> err.txt &
  pid=$!
  within temporary_file_of kept.png || fail "no temporary file for kept.png (hard stop)"
  kill -s STOP "$pid"
  within is_stopped "$pid" || fail "the host was not paused"
  kill -s TERM "$pid"
  kill -s HUP "$pid"
  kill -s CONT "$pid"
  ended_within 2 "$pid"
  ((status == 128 + $(kill -l TERM) || status == 128 + $(kill -l HUP))) ||
    fail "exit status $status after the hard stop"
  grep -qx "stopped" err.txt || fail "the host did not end through the hard stop"
  same_bytes kept.png kept.orig
  no_temporary_files
done

# A signal while the output is written. The host is paused once its temporary file has bytes and signalled while
# that file is still there, that is before the rename: the old output stays.
{ printf 'P6\n3000 2000\n255\n'; head -c $((3000 * 2000 * 3)) /dev/urandom; } > large.ppm
cp unblocked.png large.png
"$unblock" large.ppm large.png 30 8 > out.txt 2> err.txt &
pid=$!
within temporary_file_of large.png -size +0c || fail "no temporary file for large.png"
kill -s STOP "$pid"
within is_stopped "$pid" || fail "the host was not paused"
temporary_file_of large.png || fail "large.png was written before the host could be paused"
kill -s TERM "$pid"
kill -s CONT "$pid"
end_of "$pid"
((status == 128 + $(kill -l TERM))) || fail "exit status $status after SIGTERM while writing"
same_bytes large.png unblocked.png
no_temporary_files
rm large.ppm

# The trace demo: --help is a request for help, not a folder.
"$trace" --help > help.txt
grep -q "usage: qvtrace_demo" help.txt
expect_refusal "usage: qvtrace_demo" "$trace" --folder
expect_refusal "could not write the trace in $work/no-such-folder" "$trace" "$work/no-such-folder"
# The records printed are its result: a failed write of them fails it.
expect_exit 1 "cannot write the standard output" sh -c '"$1" "$2" > /dev/full' sh "$trace" "$work"
echo "image hosts: ok"
