#!/usr/bin/env bash
# Runs the still-image hosts on bad command lines and bad files, and checks that each ends with a message naming the
# problem and a non-zero exit status that is not a signal's (no abort, no crash), and that good input still works.
set -euo pipefail
denoise=$1 unblock=$2 trace=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# expect_refusal <text the message must hold> <command...>
expect_refusal() {
  local text=$1 status=0
  shift
  "$@" > out.txt 2> err.txt || status=$?
  if ((status == 0 || status >= 128)); then
    echo "FAIL (exit status $status): $*"
    cat err.txt
    exit 1
  fi
  if ! grep -qF -- "$text" err.txt; then
    echo "FAIL (no '$text' in the message): $*"
    cat err.txt
    exit 1
  fi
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
expect_refusal "--profile value 2: 'x' is not a number from 0 to 2" \
  "$denoise" small.ppm out.png --profile 0.5,x,0,0.5,0.01,0
expect_refusal "unknown option --unknown" "$denoise" small.ppm out.png --unknown 1
expect_refusal "quality: 'abc' is not a whole number from 1 to 100" "$unblock" small.ppm out.ppm abc
expect_refusal "shiftStep: '0' is not a whole number from 1 to 8" "$unblock" small.ppm out.ppm 30 0
expect_refusal "mode: '2x' is not a whole number from 0 to 255" "$unblock" small.ppm out.ppm 30 1 2x
test ! -e out.png && test ! -e out.ppm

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
test ! -e out.png && test ! -e out.ppm
# A whole 20000 x 20000 PPM (sparse) with too little memory to hold it.
printf 'P6\n20000 20000\n255\n' > big.ppm
truncate -s $((19 + 20000 * 20000 * 3)) big.ppm
expect_refusal "not enough memory" bash -c 'ulimit -v 800000 && exec "$0" big.ppm out.png' "$denoise"

# The trace demo: --help is a request for help, not a folder.
"$trace" --help > help.txt
grep -q "usage: qvtrace_demo" help.txt
expect_refusal "usage: qvtrace_demo" "$trace" --folder
expect_refusal "could not write the trace in $work/no-such-folder" "$trace" "$work/no-such-folder"
echo "image hosts: ok"
