#!/usr/bin/env bash
# Fuzzes the readers by hand with libFuzzer: builds the targets with clang and the sanitizers, then runs
# each for a while over a working corpus seeded from tests/fuzz/corpus. Crashes land in
# <build>/fuzz-crashes/; replay one with <build>/tests/fuzz/fuzz_replay <target> <file> (a target in
# ownProgramTargets of CMakeLists.txt: fuzz_replay_<target>; KAVREL_FUZZ_VERBOSE=1 shows the engine's
# messages). The sanitizer build, compiled with clang too, keeps this build compiling.
#
# Usage: tests/fuzz/run-fuzz.sh [seconds per target] [target...]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-300}
shift || true
targets=("$@")
# Every target by default: each has its seed corpus under corpus/<target>.
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

scripts/install-deps.sh clang libclang-rt-14-dev

build=${KAVREL_FUZZ_BUILD:-build/fuzz-clang}
mkdir -p "$build"
# Absolute: a target may change its working directory.
build=$(realpath "$build")
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVREL_SANITIZE=ON -DKAVREL_FUZZ=ON -DKAVREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/libfuzzer_}" fuzz_replay

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/fuzz-crashes"
for target in "${targets[@]}"; do
  work="$build/fuzz-corpus/$target"
  mkdir -p "$work"
  echo "== $target for ${seconds}s"
  # Fork mode keeps going past a crash, so one known fault does not hide the next.
  "$build/tests/fuzz/libfuzzer_$target" -fork=1 -ignore_crashes=1 -max_total_time="$seconds" \
    -max_len=4096 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-crashes/$target-" \
    "$work" "$PWD/tests/fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1 || true
  tail -n 3 "$build/fuzz-$target.log"
done
ls -l "$build/fuzz-crashes"
