#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, lowest first:
#   prim/                      primitives
#   foundation/                image containers, errors, exceptions, parallel helpers, trace
#   rklib/src/ | qvenhlib/     image-processing and enhancement libraries (neither includes the other)
#   rkdll/src/                 tile processor, denoise stage, engines, exports
# The public C header (qvrestore.h) stands apart and may be included anywhere; the example hosts include only it
# and each other.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -co --exclude-standard -- 'prim/*' 'foundation/*' 'rkdll/*' 'rklib/*' 'qvenhlib/*' 'examples/*' |
  grep -E '\.(h|cpp|c)$' | xargs grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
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
