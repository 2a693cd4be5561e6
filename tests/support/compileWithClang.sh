#!/bin/sh
# Compiles a test program's source with clang in a build configured with GCC: the compiler launcher
# of the test programs there (tests/CMakeLists.txt), called as
#    compileWithClang.sh <clang++> [ccache] <the configured compiler> <its arguments>...
clang=$1
shift
cache=
case "$1" in
  */ccache | ccache) cache=$1; shift ;;
esac
shift
exec $cache "$clang" "$@"
