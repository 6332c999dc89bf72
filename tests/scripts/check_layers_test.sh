#!/usr/bin/env bash
# The layer check on a copy of the source folders outside any checkout (as an unpacked source archive holds them):
# clean as it stands; failing, with the file named, once a primitive includes an engine header; failing on a tree
# that holds no source at all.
# Usage: check_layers_test.sh <source tree> <work folder>
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tree/scripts" "$work/empty"
cp -R "$src/prim" "$src/foundation" "$src/rklib" "$src/qvenhlib" "$src/rkdll" "$src/examples" "$work/tree/"
cp "$src/scripts/check_layers.sh" "$work/tree/scripts/"
check="$work/tree/scripts/check_layers.sh"

"$check" | grep -qx "layer order: clean"

echo '#include "rkdll/src/engines/engine_handle.h"' >> "$work/tree/prim/core/alloc.h"
if "$check" > "$work/out.txt"; then exit 1; fi
grep -q "^prim/core/alloc.h: includes rkdll/src/engines/engine_handle.h" "$work/out.txt"

if "$check" "$work/empty" 2> "$work/err.txt"; then exit 1; fi
grep -q "no source files" "$work/err.txt"
echo "layer check outside a checkout: ok"
