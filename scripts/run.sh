#!/usr/bin/env bash
# Builds the engine and runs the demo game's entry script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${KAVREL_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target kavrel
cd game
# Without arguments the demo stays open (the program alone reports the build and quits).
[ $# -eq 0 ] && set -- -run
exec "../$build/kavrel" "$@"
