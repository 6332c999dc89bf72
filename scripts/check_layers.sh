#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, lowest first:
#   prim/                      primitives
#   foundation/                image containers, errors, exceptions, parallel helpers, trace
#   rklib/src/ | qvenhlib/     image-processing and enhancement libraries (neither includes the other)
#   rkdll/src/                 tile processor, denoise stage, engines, exports
# The public C header (qvrestore.h) stands apart and may be included anywhere; the example hosts include only it
# and each other.
# Reads the files on disk, so that it checks any source tree alike: a checkout (with files not yet added) or an
# unpacked source archive. A tree without any of these files fails.
# Usage: scripts/check_layers.sh [source tree (the one this script is in)]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

folders=()
for f in prim foundation rklib qvenhlib rkdll examples; do
  [ -d "$f" ] && folders+=("$f")
done
files=()
if ((${#folders[@]})); then
  mapfile -d '' files < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0)
fi
if ((${#files[@]} == 0)); then
  echo "layer order: no source files under $PWD" >&2
  exit 1
fi

# grep exits 1 when no file includes anything; that is clean too.
{ grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}" || (($? == 1)); } |
  awk '
    function layer(path) {
      if (path ~ /^prim\//) return "0 prim"
      if (path ~ /^foundation\//) return "1 foundation"
      if (path ~ /^rklib\//) return "2 rklib"
      if (path ~ /^qvenhlib\//) return "2 qvenhlib"
      if (path ~ /^rkdll\//) return "3 rkdll"
      return ""
    }
    {
      file = $0; sub(/:.*/, "", file)
      inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
      if (file ~ /^examples\//) {
        if (inc != "qvrestore.h" && inc !~ /^examples\// && inc ~ /\//) {
          print file ": includes " inc " (example hosts use only the public header)"; bad = 1
        }
        next
      }
      split(layer(file), a, " "); split(layer(inc), b, " ")
      if (b[2] == "") next
      if (b[1] + 0 > a[1] + 0 || (b[1] == a[1] && b[2] != a[2])) {
        print file ": includes " inc " (" a[2] " may not depend on " b[2] ")"; bad = 1
      }
    }
    END { if (bad) exit 1; print "layer order: clean" }'
