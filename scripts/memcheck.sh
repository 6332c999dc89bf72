#!/usr/bin/env bash
# Runs the tests of the three video engines (2x, deinterlace-only, deinterlace-then-2x), the host-frame converters
# and the exports that write host buffers under Valgrind's memcheck: a read of a byte never written that decides a
# branch or reaches a host buffer, an invalid access or a definite leak fails the run. The engines run at two
# OpenMP threads unless a test asks for another count. Each test program is split into shards (GoogleTest's
# sharding), one Valgrind process each, run side by side: about two minutes on 8 cores. scripts/test.sh runs it
# after the optimised build's tests.
# Usage: scripts/memcheck.sh [build dir of an optimised build (build/release)]
# MEMCHECK_JOBS (default: the core count) sets how many shards the engine and export tests are split into.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
jobs=${MEMCHECK_JOBS:-$(nproc)}
# No shards would run no test and pass.
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "MEMCHECK_JOBS: '$jobs' is not a whole number from 1" >&2
  exit 2
fi
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --leak-check=full
          --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=30)
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2} OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
export QV_TEST_DATA_DIR="$PWD/data"

rkdll_filter='EngineEntry*:Rez2XEngine*:QvRez2X*:QvDeint*:QvRezDI2X*:DenoiseExport*:NoiseEstimateExport*:QvUnblock*'
rkdll_filter+=':PreviewAutoLevel*:YCbCrAutoLevel*:TileLayouts*-QvUnblockQuality*'
rklib_filter='ArgbToPlanes*:PlanesToArgb*:ConvertArgb*:SourceFrame*:CFrame2XP*:GetField*:PutField*'

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
names=() pids=()
# start <test program> <filter> <shards>: one Valgrind process per shard, in the background, each with its own log.
start() {
  local program=$1 filter=$2 shards=$3 i
  for ((i = 0; i < shards; ++i)); do
    local name
    name="$(basename "$program") shard $((i + 1))/$shards"
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      "${memcheck[@]}" "$program" --gtest_filter="$filter" > "$logs/${#names[@]}.txt" 2>&1 &
    names+=("$name") pids+=($!)
  done
}
start "$build/tests/rkdll_tests" "$rkdll_filter" "$jobs"
start "$build/tests/rklib_tests" "$rklib_filter" 2

failed=0
for k in "${!pids[@]}"; do
  if wait "${pids[$k]}"; then
    summary=$(grep -h -E '^\[==========\] .* ran|ERROR SUMMARY' "$logs/$k.txt" | sed -E 's/^(\[=+\] |==[0-9]+== )//')
    echo "${names[$k]}: ${summary//$'\n'/; }"
  else
    echo "${names[$k]}: FAILED (exit $?); its log:"
    cat "$logs/$k.txt"
    failed=1
  fi
done
exit "$failed"
