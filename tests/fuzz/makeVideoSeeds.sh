#!/usr/bin/env bash
# Makes the seed videos of the Theora reader's fuzz target with the video maker (never committed):
# makeVideoSeeds.sh <makeVideo> <folder>; <folder>/theoraReader is filled afresh.
set -euo pipefail
make="$1"
out="$2/theoraReader"
rm -rf "$out"
mkdir -p "$out"
"$make" "$out/bars.ogv" 32 16 10 3
"$make" "$out/barsTone.ogv" 16 16 10 2 0.1
"$make" "$out/stereoTone.ogv" 16 16 10 1 0.1 2
"$make" "$out/soundOnly.ogv" 16 16 10 1 0.1 --no-video
"$make" "$out/noise.ogv" 16 16 10 1 --noise 5000
