#!/usr/bin/env bash
# Builds and runs every test twice: an optimised build, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer that halts on the first error; between the two, the engine, converter and export tests
# of the optimised build once more under Valgrind's memcheck (scripts/memcheck.sh, about two minutes). Then runs
# each fuzz target briefly from its seeds (FUZZ_SECONDS, default 20) and clang-tidy over the library sources.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh build/release -DQV_WERROR=ON
ctest --test-dir build/release --output-on-failure --parallel "$jobs" --timeout 600
scripts/memcheck.sh build/release

scripts/setup.sh build/sanitize -DQV_WERROR=ON -DQV_ASSERTIONS=ON -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_EXAMPLES=OFF
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure --parallel "$jobs" --timeout 900

scripts/fuzz.sh "${FUZZ_SECONDS:-20}" build/fuzz

scripts/lint.sh build/release
