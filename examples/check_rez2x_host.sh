#!/usr/bin/env bash
# Runs the 2x video host on small test streams: from a file into a file (4:2:0), and from a pipe into a pipe
# (4:4:4), and checks the output streams' headers and sizes; then what it does with bad input, bad command lines and
# failed writes: a message and a non-zero exit, no output file where the input was refused, and an output file cut
# back to its last whole frame where a write failed.
set -euo pipefail
source "$(dirname "$0")/host_checks.sh"
pattern=$1 host=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
"$pattern" 48 40 9 420 > "$work/in420.y4m"
"$host" "$work/in420.y4m" "$work/out420.y4m" --quiet
head -c 40 "$work/out420.y4m" | grep -q "^YUV4MPEG2 W96 H80 F25:1 Ip A1:1 C420jpeg" || fail "the 4:2:0 output header"
# 9 frames of "FRAME\n" + 96 x 80 luma + two 48 x 40 chroma planes after the header line.
header=$(head -n 1 "$work/out420.y4m" | wc -c)
frame=$((6 + 96 * 80 + 2 * 48 * 40))
test "$(stat -c %s "$work/out420.y4m")" -eq $((header + 9 * frame)) || fail "out420.y4m is not the header and 9 frames"

"$pattern" 30 22 5 444 | "$host" - - --frames 4 --sharpen 1.0 --chroma-source 2 > "$work/out444.y4m"
head -c 40 "$work/out444.y4m" | grep -q "^YUV4MPEG2 W60 H44 F25:1 Ip A1:1 C444" || fail "the 4:4:4 output header"
header444=$(head -n 1 "$work/out444.y4m" | wc -c)
test "$(stat -c %s "$work/out444.y4m")" -eq $((header444 + 4 * (6 + 3 * 60 * 44))) ||
  fail "out444.y4m is not the header and 4 frames"

# Chroma sited on the even luma columns keeps its tag; the PAL DV siting is refused.
"$pattern" 48 40 2 420mpeg2 | "$host" - - --quiet > "$work/mpeg2.y4m"
head -n 1 "$work/mpeg2.y4m" | grep -q " C420mpeg2$" || fail "the C420mpeg2 tag was not kept"
# An interlaced stream through the 2x mode comes out progressive, with a hint.
"$pattern" 48 40 2 420 tff | "$host" - - --quiet 2> "$work/err.txt" > "$work/mixed.y4m"
head -n 1 "$work/mixed.y4m" | grep -q " Ip " ||
  fail "an interlaced stream through the 2x mode did not come out progressive"
grep -q -- "--deinterlace-2x" "$work/err.txt" || fail "no hint of --deinterlace-2x for an interlaced stream"

# Full-range video keeps its range: black (0) and white (255) come out as they went in, not as 16 and 235, and the tag
# is kept; a range tag the host does not know is refused at the header.
for luma in 0 255; do
  { printf 'YUV4MPEG2 W16 H12 F25:1 Ip C444 XCOLORRANGE=FULL\n'
    for _ in 1 2; do
      printf 'FRAME\n'
      head -c 192 /dev/zero | tr '\0' "\\$(printf '%03o' "$luma")"
      head -c 384 /dev/zero | tr '\0' '\200'
    done; } > "$work/full.y4m"
  for mode in "" --deinterlace; do
    "$host" "$work/full.y4m" "$work/full_out.y4m" --quiet $mode 2> "$work/err.txt" || fail "full range $mode: exit $?"
    head -n 1 "$work/full_out.y4m" | grep -q " XCOLORRANGE=FULL" || fail "the range tag was not kept ($mode)"
    line=$(head -n 1 "$work/full_out.y4m" | wc -c)
    samples=$(head -n 1 "$work/full_out.y4m" | sed -E 's/.* W([0-9]+) H([0-9]+) .*/\1 * \2/')
    # The luma of the first frame, after the header line and "FRAME\n".
    levels=$(tail -c +$((line + 7)) "$work/full_out.y4m" | head -c $((samples)) | od -An -v -tu1 | tr -s ' ' '\n' |
      sed '/^$/d' | sort -un | tr '\n' ' ')
    [[ $levels == "$luma " ]] || fail "full-range luma $luma came out as $levels($mode)"
  done
done
sed '1s/FULL/WIDE/' "$work/full.y4m" > "$work/wide.y4m"
expect_exit 1 "header tag XCOLORRANGE=WIDE: the colour range is FULL or LIMITED" \
  "$host" "$work/wide.y4m" "$work/never.y4m" --quiet
test ! -e "$work/never.y4m" || fail "never.y4m was made"

# Option values that are not numbers, or outside the option's range, are refused, naming the option and its range.
expect_exit 2 "--frames: 'abc' is not a whole number from 1" "$host" "$work/in420.y4m" "$work/never.y4m" --frames abc
expect_exit 2 "--candidates: '2x' is not a whole number from 1 to 6" "$host" "$work/in420.y4m" "$work/never.y4m" \
  --candidates 2x
expect_exit 2 "--candidates: '99'" "$host" "$work/in420.y4m" "$work/never.y4m" --candidates 99
expect_exit 2 "--chroma-median: '-4' is not a whole number from 0 to 3" "$host" "$work/in420.y4m" "$work/never.y4m" \
  --chroma-median -4
expect_exit 2 "--chroma-source: '5'" "$host" "$work/in420.y4m" "$work/never.y4m" --chroma-source 5
expect_exit 2 "--balance: 'nan' is not a number from 0 to 1" "$host" "$work/in420.y4m" "$work/never.y4m" --balance nan
expect_exit 2 "--field-order: 'top' is not tff or bff" "$host" "$work/in420.y4m" "$work/never.y4m" --field-order top
expect_exit 2 "--noise needs a value" "$host" "$work/in420.y4m" "$work/never.y4m" --noise
expect_exit 2 "unknown option --colour" "$host" "$work/in420.y4m" "$work/never.y4m" --colour 3
test ! -e "$work/never.y4m" || fail "never.y4m was made"
# A word starting with "--" is never a file name: a mode flag in the output's place leaves the output missing.
(cd "$work" && expect_exit 2 "no output given" "$host" in420.y4m --deinterlace)
test ! -e "$work/--deinterlace" || fail "--deinterlace was made"
expect_exit 2 "are two modes" "$host" "$work/in420.y4m" "$work/never.y4m" --deinterlace --deinterlace-2x
test ! -e "$work/never.y4m" || fail "never.y4m was made"

# An option of the mode not chosen is named as having no effect; the run goes on.
"$pattern" 16 12 2 420 tff > "$work/small.y4m"
"$host" "$work/small.y4m" "$work/notes.y4m" --quiet --deinterlace --strength 3 --noise 2 --field-order bff \
  2> "$work/err.txt"
grep -q "^note: --strength has no effect with --deinterlace$" "$work/err.txt" ||
  fail "no note of --strength with --deinterlace"
grep -q "^note: --noise has no effect with --deinterlace$" "$work/err.txt" ||
  fail "no note of --noise with --deinterlace"
"$host" "$work/small.y4m" "$work/notes.y4m" --quiet --field-balance 0.5 --sharpen 1.2 2> "$work/err.txt"
grep -q "^note: --field-balance has no effect without --deinterlace or --deinterlace-2x$" "$work/err.txt" ||
  fail "no note of --field-balance without a deinterlacing mode"
"$host" "$work/small.y4m" "$work/notes.y4m" --quiet --deinterlace-2x --field-prior 0.1 --sharpen 1.2 \
  2> "$work/err.txt"
if grep -q "has no effect" "$work/err.txt"; then echo "a note for options that take effect" >&2; exit 1; fi

# What cannot be read says so: a directory, a header line beyond 4096 bytes; a closed standard output is not taken
# for the input opened in its place.
expect_exit 1 "$work is a directory" "$host" "$work" "$work/none.y4m"
{ printf 'YUV4MPEG2 W16 H12 X'; head -c 5000 /dev/zero | tr '\0' 'x'; printf '\n'; } > "$work/long.y4m"
expect_exit 1 "the header line is longer than 4096 bytes" "$host" "$work/long.y4m" "$work/none.y4m"
expect_exit 1 "the standard output is closed" sh -c '"$1" "$2" - >&-' sh "$host" "$work/in420.y4m"

# The output is never the input, by another path, through a hard link or as standard output; the input stays whole.
cp "$work/in420.y4m" "$work/same.y4m"
ln -f "$work/same.y4m" "$work/link.y4m"
sum=$(cksum < "$work/same.y4m")
for out in "$work/same.y4m" "$work/../$(basename "$work")/same.y4m" "$work/link.y4m"; do
  expect_exit 1 "the same file" "$host" "$work/same.y4m" "$out" --quiet
done
expect_exit 1 "the same file" sh -c '"$1" "$2" - --quiet >> "$2"' sh "$host" "$work/same.y4m"
test "$(cksum < "$work/same.y4m")" = "$sum" || fail "same.y4m changed"

# A refused header, or a header declaring frames the file cannot hold, creates no output.
printf 'P5 16 12 255\n' > "$work/not.y4m"
expect_exit 1 "not a YUV4MPEG2 stream" "$host" "$work/not.y4m" "$work/none.y4m"
sed '1s/C420jpeg/C420paldv/' "$work/in420.y4m" > "$work/paldv.y4m"
expect_exit 1 "C420paldv" "$host" "$work/paldv.y4m" "$work/none.y4m"
{ printf 'YUV4MPEG2 W8192 H8192 F25:1 C420jpeg\n'; head -c 121 /dev/zero; } > "$work/huge.y4m"
expect_exit 1 "but the file holds 121 bytes" "$host" "$work/huge.y4m" "$work/none.y4m"
# One (sparse) frame of 8192 x 8192 under a 1 GB address space: too little memory is said, not an abort.
printf 'YUV4MPEG2 W8192 H8192 F25:1 C420jpeg\nFRAME\n' > "$work/sparse.y4m"
truncate -s $(($(stat -c %s "$work/sparse.y4m") + 8192 * 8192 * 3 / 2)) "$work/sparse.y4m"
expect_exit 1 "not enough memory" sh -c 'ulimit -v 1000000 && exec "$@"' sh "$host" "$work/sparse.y4m" "$work/none.y4m"
test ! -e "$work/none.y4m" || fail "none.y4m was made"
# Memory follows the frames: a header alone declaring 8192 x 8192, through a pipe, costs nothing the size of a frame
# (one frame's ring slot is 256 MB, the output buffers 1 GB each), so 300 MB of address space suffice; and a stream
# without frames is a failure, through a pipe as from a file.
expect_exit 1 "the stream holds no frames after its header" sh -c \
  'printf "YUV4MPEG2 W8192 H8192 F25:1 C420jpeg\n" | (ulimit -v 300000 && exec "$@")' sh "$host" - "$work/none.y4m"
test ! -e "$work/none.y4m" || fail "none.y4m was made"

# A failure before the first output frame leaves an existing output as it was: too little memory for the engine's
# work on a 1080p frame (eight threads under 800 MB of address space) is named in words, its result in brackets.
"$pattern" 1920 1080 2 420 > "$work/hd.y4m"
cp "$work/in420.y4m" "$work/prev.y4m"
expect_exit 1 "frame 1: not enough memory for the engine at 1920 x 1080 (2053)" \
  sh -c 'ulimit -v 800000 && OMP_NUM_THREADS=8 exec "$@"' sh "$host" "$work/hd.y4m" "$work/prev.y4m" --quiet
cmp -s "$work/prev.y4m" "$work/in420.y4m" || fail "prev.y4m was changed by a run that wrote no frame"
rm "$work/hd.y4m"

# A closed standard error is opened on nothing before the output is: no progress bar lands between the frames.
"$host" - "$work/quiet.y4m" < "$work/in420.y4m" 2>&- || fail "the host with standard error closed: exit $?"
test "$(stat -c %s "$work/quiet.y4m")" -eq $((header + 9 * frame)) || fail "quiet.y4m is not the header and 9 frames"
cmp -s "$work/quiet.y4m" "$work/out420.y4m" || fail "quiet.y4m differs from the stream written with standard error"

# A fifo nobody writes as the input, or nobody reads as the output, is waited for; the first stop signal ends the
# wait within a second, with nothing written.
mkfifo "$work/in.fifo" "$work/out.fifo"
for case in input output; do
  if [[ $case == input ]]; then
    "$host" "$work/in.fifo" "$work/none.y4m" --quiet 2> "$work/err.txt" &
  else
    "$host" "$work/in420.y4m" "$work/out.fifo" --quiet 2> "$work/err.txt" &
  fi
  pid=$!
  sleep 0.5
  kill -0 "$pid" 2> /dev/null || fail "the host did not wait for the $case fifo"
  kill -TERM "$pid"
  ended_within 2 "$pid"
  ((status == 128 + $(kill -l TERM))) || fail "exit status $status after SIGTERM while waiting for the $case fifo"
done
test ! -e "$work/none.y4m" || fail "none.y4m was made"

# A stream cut inside its eighth frame: the seven whole frames are enlarged and written, then the damage is told.
head -c $(($(stat -c %s "$work/in420.y4m") - 2 * (6 + 48 * 40 * 3 / 2) + 100)) "$work/in420.y4m" > "$work/cut.y4m"
expect_exit 1 "input frame 8 is damaged (truncated frame)" "$host" "$work/cut.y4m" "$work/cut_out.y4m" --quiet
grep -q "^7 frames written" "$work/err.txt" || fail "not 7 frames written"
test "$(stat -c %s "$work/cut_out.y4m")" -eq $((header + 7 * frame)) ||
  fail "cut_out.y4m is not the header and 7 frames"

# A failed write says why and cuts an output file back to its last whole frame: a file size limit (ulimit -f, 100
# blocks of 1024 bytes) stops the ninth frame, also where the output is standard output appending to a file, whose
# earlier bytes stay. The output cannot be written at all to a full device.
expect_exit 1 "cannot write frame 9 (File too large)" \
  bash -c 'ulimit -f 100 && exec "$@"' sh "$host" "$work/in420.y4m" \
  "$work/limited.y4m" --quiet
grep -q "^8 frames written" "$work/err.txt" || fail "not 8 frames written"
test "$(stat -c %s "$work/limited.y4m")" -eq $((header + 8 * frame)) ||
  fail "limited.y4m is not the header and 8 frames"
{ printf 'earlier bytes\n'; head -c 10986 /dev/zero; } > "$work/earlier.bin"
cp "$work/earlier.bin" "$work/appended.y4m"
expect_exit 1 "cannot write frame 8 (File too large)" \
  bash -c 'ulimit -f 100 && exec "$@" >> "$0"' "$work/appended.y4m" \
  "$host" "$work/in420.y4m" - --quiet
test "$(stat -c %s "$work/appended.y4m")" -eq $((11000 + header + 7 * frame)) ||
  fail "appended.y4m does not hold its earlier bytes, the header and 7 frames"
head -c 11000 "$work/appended.y4m" | cmp -s - "$work/earlier.bin" || fail "the earlier bytes of appended.y4m changed"
expect_exit 1 "cannot write the stream header (No space left on device)" "$host" "$work/in420.y4m" /dev/full --quiet
expect_exit 1 "cannot write the stream header (No space left on device)" sh -c '"$@" > /dev/full' sh "$host" \
  "$work/in420.y4m" - --quiet

# The test-pattern tool refuses what it cannot make.
expect_exit 2 "WIDTH: '0' is not a whole number from 1 to 4096" "$pattern" 0 40 3
expect_exit 2 "format: '422' is not 420, 420mpeg2 or 444" "$pattern" 48 40 3 422
expect_exit 2 "order: 'top' is not tff or bff" "$pattern" 48 40 3 420 top
expect_exit 2 "no FRAMES given" "$pattern" 48 40
"$pattern" --help | grep -q "^usage: y4m_pattern" || fail "y4m_pattern --help printed no usage"
rm -rf "$work"
echo "rez2x host: ok"
