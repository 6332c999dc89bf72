#!/usr/bin/env bash
# Runs the video host's deinterlacing modes on small interlaced test streams and checks the output streams' headers
# and sizes: one progressive frame per field, at twice the frame rate, written as a reduced fraction that fits a
# header or refused.
set -euo pipefail
pattern=$1 host=$2 work=$3
rm -rf "$work"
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

# The doubled frame rate is written as the reduced fraction, which must fit the 32 signed bits a header's numbers are
# read in; where none does, the stream is refused at its header and no output is made.
"$pattern" 16 12 2 420 tff > "$work/rate.y4m"
for rates in 30000:1001,60000:1001 30:4,15:1 2147483647:2,2147483647:1; do
  sed "1s/F25:1/F${rates%,*}/" "$work/rate.y4m" | "$host" - - --deinterlace --quiet > "$work/doubled.y4m"
  head -n 1 "$work/doubled.y4m" | grep -q "^YUV4MPEG2 W16 H12 F${rates#*,} Ip "
done
status=0
sed "1s/F25:1/F2147483647:1/" "$work/rate.y4m" > "$work/fastest.y4m"
"$host" "$work/fastest.y4m" "$work/never.y4m" --deinterlace-2x --quiet 2> "$work/err.txt" || status=$?
test "$status" -eq 1
grep -q "F2147483647:1: twice the frame rate, 4294967294:1, does not fit" "$work/err.txt"
test ! -e "$work/never.y4m"
rm -rf "$work"
echo "deinterlace host: ok"
