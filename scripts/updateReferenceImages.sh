#!/usr/bin/env bash
# Rewrites the reference images of the pixel tests (tests/data/*.png) from what the tests draw now.
# Look at every image it changes before committing it. Runs the suites named "...PixelTest" or "...DrawnTest" of every
# test program in the build directory (default build/asan, built first), and the demo's flight.
#
#    scripts/updateReferenceImages.sh [build directory]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/asan}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-/work}" CCACHE_DIR="${CCACHE_DIR:-/work/.ccache}"
cmake --build "$build" -j4

status=0
for program in "$build"/tests/test_*; do
   [ -x "$program" ] || continue
   if "$program" --gtest_list_tests --gtest_filter='*PixelTest*:*DrawnTest*' | grep -q '^ '; then
      KAVREL_UPDATE_REFERENCES=1 "$program" --gtest_filter='*PixelTest*:*DrawnTest*' --gtest_brief=1 || status=1
   fi
done
# The demo's flight: its last frame, replayed from its journal by the program.
KAVREL_UPDATE_REFERENCES=1 python3 "$root/tests/program/demoFlightTest.py" "$build/kavrel" "$root/game" \
   "$build/content" || status=1
git -C "$root" status --short -- tests/data
exit $status
