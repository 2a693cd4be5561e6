#!/usr/bin/env bash
# Builds the engine and runs the demo game's entry script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${KAVREL_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target kavrel demoContent demoVideo demoTerrain demoInteriors
# The built content (the chat chime, the shapes, the sky, the terrain and the building) joins the
# game folder in an ignored copy: the engine's file scan follows no link out of the game folder.
rm -rf game/content game/common
cp -R "$build/content" game/content
# The lights' texture, where the engine looks for it.
cp -R "$build/content/common" game/common
cd game
# Without arguments the demo stays open (the program alone reports the build and quits).
[ $# -eq 0 ] && set -- -run
exec "../$build/kavrel" "$@"
