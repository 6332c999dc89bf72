#!/usr/bin/env bash
# Builds the library and runs the example host on the bundled sample photograph.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build/release
mkdir -p out
out=$(mktemp -d /tmp/qvsample.XXXXXX)
build/release/examples/qvtrace_demo "$out"
rm -rf "$out"
