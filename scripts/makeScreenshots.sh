#!/usr/bin/env bash
# Makes the README's pictures of the demo into docs/images/ (kept in the repository): builds the
# program and the demo's content, then replays one journal offscreen (scripts/makeScreenshots.py).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${KAVREL_BUILD:-build/release}
# The test command's optimized build: the same options, so neither rebuilds the other's work.
scripts/configure.sh release "$build"
cmake --build "$build" -j "$(nproc)" --target kavrel demoContent demoVideo demoTerrain demoInteriors
python3 scripts/makeScreenshots.py "$build/kavrel" "$build/content" docs/images
