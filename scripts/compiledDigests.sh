#!/usr/bin/env bash
# Prints a SHA-256 digest of the compiled form (.dso) of every script under tests/scripts, of
# game/main.cs and of bench/script/*.cs, as one kavrel program compiles them. Run it with the program
# built before and after a compiler change and compare the two lists: they must be equal when the
# change keeps the compiled output.
#
#    scripts/compiledDigests.sh path/to/kavrel [more script files...] > digests.txt
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
kavrel="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts/tests" "$work/scripts/other"
cp -r "$root/tests/scripts/." "$work/scripts/tests/"
cp "$root/game/main.cs" "$root"/bench/script/*.cs "$work/scripts/other/"
for extra in "$@"; do
   cp "$extra" "$work/scripts/other/"
done

cd "$work"
{
   find scripts -name '*.cs' | sort | while read -r file; do
      printf 'compile("%s");\n' "$file"
   done
   echo 'quit();'
} > driver.cs
"$kavrel" driver.cs > compile.log 2>&1 || true
sources="$(find scripts -name '*.cs' | wc -l)"
compiled="$(find scripts -name '*.dso' | wc -l)"
[ "$sources" = "$compiled" ] || echo "only $compiled of $sources scripts compiled (see the program's output)" >&2
find scripts -name '*.dso' | sort | xargs sha256sum
