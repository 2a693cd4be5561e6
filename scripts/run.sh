#!/usr/bin/env bash
# Builds the engine and the game's content and runs the game. Without arguments it opens the title
# screen; where there is no display it plays the skirmish offscreen, saves a picture of the player's
# view (scripts/skirmishShot.cs) and prints where it went (the program's own lines go to game/run.log).
# Arguments go to the game (game/main.cs lists them), e.g. -fly to go straight into a skirmish.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${KAVREL_BUILD:-build/release}
# The test command's optimized build: the same options, so neither rebuilds the other's work.
scripts/configure.sh release "$build"
cmake --build "$build" -j "$(nproc)" --target kavrel demoContent demoVideo demoTerrain demoInteriors
# The built content (the chat chime, the shapes, the sky, the terrain and the building) joins the
# game folder in an ignored copy: the engine's file scan follows no link out of the game folder.
rm -rf game/content game/common
cp -R "$build/content" game/content
# The lights' texture, where the engine looks for it.
cp -R "$build/content/common" game/common
cd game
if [ $# -eq 0 ]; then
   if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      # The program's start-up and shutdown lines go to a log: where the picture went is the last word.
      export SDL_VIDEODRIVER=offscreen
      mkdir -p screenshots
      shot=screenshots/firstLook.png
      rm -f "$shot"
      # The entry script starts the skirmish as -fly -shot does and stands the player by a bot first.
      cp ../scripts/skirmishShot.cs screenshots/skirmishShot.cs
      echo "No display: the demo plays the skirmish offscreen and saves a picture of it (its log: game/run.log)."
      if "../$build/kavrel" screenshots/skirmishShot.cs >run.log 2>&1 && [ -f "$shot" ]; then
         echo "Screenshot saved to $PWD/$shot"
         exit 0
      fi
      tail -n 20 run.log
      echo "The demo saved no picture; its whole log is game/run.log." >&2
      exit 1
   fi
   set -- -run
fi
exec "../$build/kavrel" "$@"
