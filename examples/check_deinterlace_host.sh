#!/usr/bin/env bash
# Runs the video host's deinterlacing modes on small interlaced test streams and checks the output streams' headers
# and sizes: one progressive frame per field, at twice the frame rate, written as a reduced fraction that fits a
# header or refused.
set -euo pipefail
source "$(dirname "$0")/host_checks.sh"
pattern=$1 host=$2 work=$3
rm -rf "$work"
mkdir -p "$work"

# Fails unless file $1 holds a header line starting with $2 and $3 frames of $4 bytes.
stream_of() {
  head -n 1 "$1" | grep -q "^$2" || fail "$1: the header is not $2...: $(head -n 1 "$1")"
  local header
  header=$(head -n 1 "$1" | wc -c)
  (($(stat -c %s "$1") == header + $3 * $4)) || fail "$1: $(stat -c %s "$1") bytes is not the header and $3 frames"
}

"$pattern" 48 40 5 420 tff > "$work/tff.y4m"
"$host" "$work/tff.y4m" "$work/deint.y4m" --deinterlace --quiet 2> "$work/err.txt" || fail "--deinterlace: exit $?"
stream_of "$work/deint.y4m" "YUV4MPEG2 W48 H40 F50:1 Ip A1:1 C420jpeg" 10 $((6 + 48 * 40 + 2 * 24 * 20))

# Bottom field first, told on the command line, from a pipe into a pipe; then enlarged as well.
"$pattern" 30 22 3 444 bff | "$host" - - --deinterlace-2x --field-order bff --frames 4 --quiet \
  > "$work/deint2x.y4m" 2> "$work/err.txt" || fail "--deinterlace-2x through pipes: exit $?"
stream_of "$work/deint2x.y4m" "YUV4MPEG2 W60 H44 F50:1 Ip A1:1 C444" 4 $((6 + 3 * 60 * 44))

# A field order the host does not know is refused as a bad command line, before anything is read or made.
expect_exit 2 "--field-order: 'top' is not tff or bff" "$host" "$work/tff.y4m" "$work/never.y4m" --deinterlace \
  --field-order top
test ! -e "$work/never.y4m" || fail "never.y4m was made"

# The doubled frame rate is written as the reduced fraction, which must fit the 32 signed bits a header's numbers are
# read in; where none does, the stream is refused at its header and no output is made.
"$pattern" 16 12 2 420 tff > "$work/rate.y4m"
for rates in 30000:1001,60000:1001 30:4,15:1 2147483647:2,2147483647:1; do
  sed "1s/F25:1/F${rates%,*}/" "$work/rate.y4m" | "$host" - - --deinterlace --quiet > "$work/doubled.y4m" ||
    fail "F${rates%,*}: exit $?"
  head -n 1 "$work/doubled.y4m" | grep -q "^YUV4MPEG2 W16 H12 F${rates#*,} Ip " ||
    fail "F${rates%,*} doubled is not F${rates#*,}: $(head -n 1 "$work/doubled.y4m")"
done
sed "1s/F25:1/F2147483647:1/" "$work/rate.y4m" > "$work/fastest.y4m"
expect_exit 1 "F2147483647:1: twice the frame rate, 4294967294:1, does not fit" \
  "$host" "$work/fastest.y4m" "$work/never.y4m" --deinterlace-2x --quiet
test ! -e "$work/never.y4m" || fail "never.y4m was made"
rm -rf "$work"
echo "deinterlace host: ok"
