#!/usr/bin/env bash
# Builds the video and sound test programs with ThreadSanitizer (build/tsan) and runs the suites
# where a thread of ours shares state: the video player's decode thread and the sound streams fed
# beside OpenAL Soft's mixer. Not part of scripts/test.sh: a third build costs CI too much time.
#
#    scripts/tsanTests.sh            (KAVREL_TEST_JOBS sets the build's parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${KAVREL_TEST_JOBS:-$(nproc)}
build=build/tsan

if command -v ccache > /dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVREL_SANITIZE=OFF -DKAVREL_SANITIZE_THREAD=ON \
  -DKAVREL_SYSTEM_ALLOCATOR=ON -DKAVREL_BUILD_TESTS=ON -DKAVREL_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs" --target test_gui test_audio

# Races wholly inside OpenAL Soft's own threads are its own; see the file.
export TSAN_OPTIONS=${TSAN_OPTIONS:-"halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/support/tsan.supp"}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
# The tests that measure sound pick their own driver (the wave-file one).
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

status=0
run() {
  local program=$1 filter=$2
  echo "== $program --gtest_filter=$filter"
  # From the program's folder, as ctest runs it.
  (cd "$build/tests" && "./$program" --gtest_filter="$filter") || status=1
}
run test_gui 'GuiTest.Theora*:GuiPixelTest.Theora*'
run test_audio 'AudioTest.Video*:AudioOutputTest.*Stream*:AudioSourceTest.MixedStream*:AudioStreamFactory.*'
exit $status
