#!/usr/bin/env bash
# Configures one of the two builds with its options. The test, run and screenshot commands all
# configure through here, so that they share build/release without switching its options (and
# rebuilding) back and forth; the run and screenshot commands then build only what they need.
#
#    scripts/configure.sh asan|release [build folder, default build/<configuration>]
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-}
build=${2:-build/$config}
case "$config" in
  asan)
    # Line tables only (-g1): all a sanitizer's report needs, in smaller objects that link faster.
    # -O1: the sanitizer tests run two and a half times faster; the test programs' own code stays
    # at -O0 (tests/CMakeLists.txt), where optimizing gtest's templates would double its compile time.
    # Clang: it compiles the sanitizer build in four fifths of GCC's time (the test programs in half),
    # its undefined-behaviour checks include float-to-integer overflow, and the optimized build
    # keeps GCC for the engine, so both compilers see every engine source (clang compiles the test
    # programs in both: tests/CMakeLists.txt).
    options=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
             -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
             -DKAVREL_SANITIZE=ON -DKAVREL_SYSTEM_ALLOCATOR=ON) ;;
  release)
    # Line tables only (-g1): a backtrace keeps its functions, files and lines, and the engine's
    # sources compile a fifth faster and link with a quarter of the debug information.
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
             "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DKAVREL_SANITIZE=OFF -DKAVREL_SYSTEM_ALLOCATOR=OFF) ;;
  *)
    echo "usage: scripts/configure.sh asan|release [build folder]" >&2
    exit 1 ;;
esac
# A build folder configured with another compiler starts over: CMake keeps the first compiler.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2> /dev/null || true)
for option in "${options[@]}"; do
  case "$option" in
    -DCMAKE_CXX_COMPILER=*)
      wanted=${option#-DCMAKE_CXX_COMPILER=}
      if [ -n "$compiler" ] && [ "$(basename "$compiler")" != "$wanted" ]; then
        rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
      fi ;;
  esac
done
# Unity batches of 32 engine sources, given here so that a folder configured with another size
# follows (cmake/KavrelTargets.cmake has the figures).
exec cmake -S . -B "$build" -G Ninja "${options[@]}" -DKAVREL_UNITY_BATCH=32 -DKAVREL_BUILD_TESTS=ON -DKAVREL_BUILD_BENCH=OFF
