#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for
# a while from its committed seed corpus fuzz/corpus/<target>. New inputs go to <build>/corpus/<target>, so the
# committed seeds stay as they are; a finding stops the run with the sanitizer's report and a crash-* file.
# Usage: scripts/fuzz.sh [seconds per target (20)] [build dir (build/fuzz)] [target...]
#   The whole log of a target is <build>/findings/<target>.log; OpenMP runs 2 threads that do not spin unless
#   OMP_NUM_THREADS and OMP_WAIT_POLICY say otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${2:-build/fuzz}
shift $(($# < 2 ? $# : 2))

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2} OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  echo "fuzzing $t for ${seconds}s"
  status=0
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "fuzz/corpus/$t" >"$build/findings/$t.log" 2>&1 ||
    status=$?
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|SUMMARY|.*check failed)' "$build/findings/$t.log" || true
  ((status == 0)) || { tail -n 60 "$build/findings/$t.log"; echo "$t: failed, see $build/findings/$t"; exit 1; }
done
