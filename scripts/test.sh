#!/usr/bin/env bash
# Builds and runs every test in the two configurations that matter: the sanitizer build and the
# optimized build with the engine's own memory manager, the one people run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# By hand: KAVREL_TEST_CONFIGS picks a subset ("release"), KAVREL_TEST_JOBS the parallel build jobs (the
# tests run twice as many, below).
jobs=${KAVREL_TEST_JOBS:-$(nproc)}
# Tests run two to a processor: the end-to-end tests spend most of their time waiting on their peer
# processes and timers, and with one per processor the cores idled half the sanitizer run.
testJobs=$((jobs * 2))
configs=${KAVREL_TEST_CONFIGS:-"asan release"}

# The compiler cache stays where ccache keeps it (outside the checkout) and names files relative to
# the checkout, with the working folder left out of the hash, so that a fresh clone in another folder
# (as CI builds) hits what an earlier build left. Two configurations need a few GB; a smaller limit
# would throw out one while the other builds.
if command -v ccache > /dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  limit=$(ccache -k max_size 2> /dev/null || true)
  case "$limit" in
    0 | 0.0 | *T) ;;   # no limit, or plenty
    *G) [ "${limit%%.*}" -ge 8 ] || export CCACHE_MAXSIZE=8G ;;
    *) export CCACHE_MAXSIZE=8G ;;
  esac
fi

# Sound goes to OpenAL Soft's null driver wherever nothing is measured; the tests that measure
# sound set their own (the wave-file driver).
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

describe() {
  case "$1" in
    asan) echo "Debug with clang at -O1 (its less used libraries -O0), AddressSanitizer + UndefinedBehaviorSanitizer, system allocator (build/asan)" ;;
    release) echo "RelWithDebInfo, the engine's memory manager (build/release)" ;;
  esac
}

configure() {
  scripts/configure.sh "$1"
}

# Runs one configuration, its test output also kept in $log; a failure does not stop the other.
run() {
  local config=$1
  echo
  echo "================================================================================"
  echo "== Configuration $config: $(describe "$config")"
  echo "================================================================================"
  configure "$config" || return 1
  cmake --build "build/$config" -j "$jobs" || return 1
  local only=()
  # The tests that play the demo game whole run in the optimized build (tests/CMakeLists.txt, the
  # label "game"); KAVREL_TEST_GAMES_EVERYWHERE=1 runs them in the sanitizer build too.
  [ "$config" = asan ] && [ "${KAVREL_TEST_GAMES_EVERYWHERE:-0}" != 1 ] && only=(-LE game)
  ctest --test-dir "build/$config" "${only[@]}" -j "$testJobs" --output-on-failure --timeout 600 2>&1 | tee "$log"
  return "${PIPESTATUS[0]}"
}

# ctest's summary line: "100% tests passed, 0 tests failed out of 566".
count() {
  sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$1" | tail -1
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
results=()
failures=()
status=0
passed=0
failed=0
for config in $configs; do
  : > "$log"
  if run "$config"; then
    results+=("$config: passed")
  else
    results+=("$config: FAILED")
    status=1
  fi
  # ctest's closing list: "	 12 - Suite.Name (Failed)"; kept for the summary, which is what a
  # CI page that shows only the tail of the output still shows.
  while IFS= read -r line; do
    failures+=("$config: $line")
  done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*\([0-9]* - .*\)$/\1/p')
  # A gtest suite is one ctest entry: gtest's own "[  FAILED  ] Suite.Name" lines name its tests.
  while IFS= read -r line; do
    failures+=("$config:   $line")
  done < <(sed -n 's/^\[  FAILED  \] \([^ ,]*\.[^ ,]*\).*/\1/p' "$log" | sort -u)
  read -r fails total <<< "$(count "$log")" || true
  if [ -n "${total:-}" ]; then
    passed=$((passed + total - fails))
    failed=$((failed + fails))
  else
    failed=$((failed + 1))   # the configuration did not get as far as its tests
  fi
done

echo
echo "== Summary"
printf '%s\n' "${results[@]}"
echo "tests: $passed passed, $failed failed"
if [ ${#failures[@]} -gt 0 ]; then
  echo "failed:"
  printf '  %s\n' "${failures[@]}"
fi
exit $status
