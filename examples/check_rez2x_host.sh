#!/usr/bin/env bash
# Runs the 2x video host on small test streams: from a file into a file (4:2:0), and from a pipe into a pipe
# (4:4:4), and checks the output streams' headers and sizes.
set -euo pipefail
pattern=$1 host=$2 work=$3
mkdir -p "$work"
"$pattern" 48 40 9 420 > "$work/in420.y4m"
"$host" "$work/in420.y4m" "$work/out420.y4m" --quiet
head -c 40 "$work/out420.y4m" | grep -q "^YUV4MPEG2 W96 H80 F25:1 Ip A1:1 C420jpeg"
# 9 frames of "FRAME\n" + 96 x 80 luma + two 48 x 40 chroma planes after the header line.
header=$(head -n 1 "$work/out420.y4m" | wc -c)
test "$(stat -c %s "$work/out420.y4m")" -eq $((header + 9 * (6 + 96 * 80 + 2 * 48 * 40)))

"$pattern" 30 22 5 444 | "$host" - - --frames 4 --sharpen 1.0 --chroma-source 2 > "$work/out444.y4m"
head -c 40 "$work/out444.y4m" | grep -q "^YUV4MPEG2 W60 H44 F25:1 Ip A1:1 C444"
header=$(head -n 1 "$work/out444.y4m" | wc -c)
test "$(stat -c %s "$work/out444.y4m")" -eq $((header + 4 * (6 + 3 * 60 * 44)))

# A bad parameter value is refused by the engine and reported.
if "$pattern" 30 22 2 420 | "$host" - /dev/null --quiet --chroma-source 5 2> "$work/err.txt"; then exit 1; fi
grep -q "failed" "$work/err.txt"
echo "rez2x host: ok"
