#!/usr/bin/env bash
# Builds the library and runs the example host on the bundled noisy photograph; the result goes to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build/release
mkdir -p out
build/release/examples/qvdenoise_host data/evening-glow-noisy12.png out/evening-glow-denoised.png
