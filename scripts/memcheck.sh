#!/usr/bin/env bash
# Runs the tests of the video engines, the host-frame converters and the exports that write host buffers under
# Valgrind's memcheck: a write of an uninitialised byte to a host buffer (or a branch on one), an invalid access or
# a definite leak fails the run. Slow (tens of minutes), so it is not part of scripts/test.sh.
# Usage: scripts/memcheck.sh [build dir of an optimised build (build/release)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --leak-check=full
          --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=30)
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2} OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
export QV_TEST_DATA_DIR="$PWD/data"
"${memcheck[@]}" "$build/tests/rkdll_tests" \
  --gtest_filter='EngineEntry*:Rez2XEngine*:QvRez2X*:DenoiseExport*:NoiseEstimateExport*:QvUnblock*:PreviewAutoLevel*:YCbCrAutoLevel*:TileLayouts*-QvUnblockQuality*'
"${memcheck[@]}" "$build/tests/rklib_tests" \
  --gtest_filter='ArgbToPlanes*:PlanesToArgb*:ConvertArgb*:SourceFrame*:CFrame2XP*:GetField*:PutField*'
