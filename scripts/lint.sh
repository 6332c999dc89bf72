#!/usr/bin/env bash
# The layer order of the includes, then clang-tidy (checks in .clang-tidy) over the library's own sources, using a
# build's compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
scripts/check_layers.sh
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy not found" >&2
  exit 1
fi
git ls-files -co --exclude-standard -- 'prim/*.cpp' 'foundation/*.cpp' 'rkdll/*.cpp' 'rklib/*.cpp' 'qvenhlib/*.cpp' |
  xargs -r -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null
echo "clang-tidy: clean"
