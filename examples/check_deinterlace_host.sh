#!/usr/bin/env bash
# Runs the video host's deinterlacing modes on small interlaced test streams and checks the output streams' headers
# and sizes: one progressive frame per field, at twice the frame rate.
set -euo pipefail
pattern=$1 host=$2 work=$3
mkdir -p "$work"
"$pattern" 48 40 5 420 tff > "$work/tff.y4m"
"$host" "$work/tff.y4m" "$work/deint.y4m" --deinterlace --quiet
head -c 40 "$work/deint.y4m" | grep -q "^YUV4MPEG2 W48 H40 F50:1 Ip A1:1 C420jpeg"
header=$(head -n 1 "$work/deint.y4m" | wc -c)
test "$(stat -c %s "$work/deint.y4m")" -eq $((header + 10 * (6 + 48 * 40 + 2 * 24 * 20)))

# Bottom field first, told on the command line, from a pipe into a pipe; then enlarged as well.
"$pattern" 30 22 3 444 bff | "$host" - - --deinterlace-2x --field-order bff --frames 4 --quiet > "$work/deint2x.y4m"
head -c 40 "$work/deint2x.y4m" | grep -q "^YUV4MPEG2 W60 H44 F50:1 Ip A1:1 C444"
header=$(head -n 1 "$work/deint2x.y4m" | wc -c)
test "$(stat -c %s "$work/deint2x.y4m")" -eq $((header + 4 * (6 + 3 * 60 * 44)))

# A field order the host does not know is refused.
if "$pattern" 30 22 2 420 tff | "$host" - /dev/null --deinterlace --field-order top 2> /dev/null; then exit 1; fi
echo "deinterlace host: ok"
