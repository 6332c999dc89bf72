#!/usr/bin/env bash
# The layer order of the includes, the row spans' inline markers, then clang-tidy (checks in .clang-tidy) over the
# library's own sources, using a build's compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
scripts/check_layers.sh
# A row span's body is inlined into the AVX2 copy of its loop only when marked PRIM_SPAN_INLINE (prim/core/spans.h);
# unmarked, GCC may leave it out of line in baseline instructions: same bytes, half the speed.
unmarked=$(git grep -n -E 'forEachSpan(Once)?<[^>]*>\(.*\]\([^)]*\) *\{' -- prim rklib qvenhlib rkdll foundation || true)
if [ -n "$unmarked" ]; then
  echo "row span bodies without PRIM_SPAN_INLINE:" >&2
  echo "$unmarked" >&2
  exit 1
fi
echo "row spans: marked"
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy not found" >&2
  exit 1
fi
git ls-files -co --exclude-standard -- 'prim/*.cpp' 'foundation/*.cpp' 'rkdll/*.cpp' 'rklib/*.cpp' 'qvenhlib/*.cpp' |
  xargs -r -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null
echo "clang-tidy: clean"
