#!/usr/bin/env bash
# Runs each script benchmark once in Kavrel and in Lua 5.4, checks that both print the same result
# and prints the time ratio (Kavrel / Lua). Times are measured inside each program, start-up excluded.
#
#    bench/script/run.sh [path/to/kavrel]      (default: build/bench/bench/bench_scriptRun, a RelWithDebInfo build)
#
# RUNS=n runs each program n times and keeps the shortest time (for a busy machine); with PICK=median
# it keeps the run of the median time instead.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
kavrel="${1:-$root/build/bench/bench/bench_scriptRun}"
lua="${LUA:-lua5.4}"
runs="${RUNS:-1}"
pick="${PICK:-best}"

[ -x "$kavrel" ] || { echo "no kavrel program at $kavrel" >&2; exit 1; }
command -v "$lua" > /dev/null || { echo "no $lua (scripts/install-deps.sh installs it)" >&2; exit 1; }

# Prints the value after "<key> " on the last line that starts with it.
field() { grep "^$2 " <<< "$1" | tail -n 1 | cut -d' ' -f2-; }

# Runs a program `runs` times; prints the output of the run with the shortest "ms" line, or with the
# median one (PICK=median).
best()
{
   local output outputs=() times=()
   for ((i = 0; i < runs; i++)); do
      output="$("$@" 2>&1)" || true
      outputs+=("$output")
      times+=("$(field "$output" ms) $i")
   done
   local order chosen
   order="$(printf '%s\n' "${times[@]}" | sort -n)"
   if [ "$pick" = median ]; then
      chosen="$(sed -n "$((runs / 2 + 1))p" <<< "$order" | cut -d' ' -f2)"
   else
      chosen="$(head -n 1 <<< "$order" | cut -d' ' -f2)"
   fi
   printf '%s\n' "${outputs[$chosen]}"
}

failed=0
printf '| %-14s | %10s | %10s | %8s | %s\n' program "Kavrel ms" "Lua ms" ratio result
printf '|%s|%s|%s|%s|%s\n' ---------------- ------------ ------------ ---------- --------
# (The programs whose name ends in "Top" run their loop in the file's top-level code, not in a function.)
for name in fib loop sum empty locals vars arrays method methodLocal methodField methodArray fields call1 concat words \
   compile names loopTop sumTop emptyTop localsTop varsTop arraysTop methodTop methodLocalTop methodFieldTop \
   methodArrayTop fieldsTop call1Top concatTop; do
   ours="$(best "$kavrel" "$here/$name.cs")"
   theirs="$(best "$lua" "$here/$name.lua")"
   oursResult="$(field "$ours" result)"
   theirResult="$(field "$theirs" result)"
   oursMs="$(field "$ours" ms)"
   theirMs="$(field "$theirs" ms)"
   if [ -z "$oursResult" ] || [ "$oursResult" != "$theirResult" ]; then
      echo "$name: results differ: Kavrel '$oursResult', Lua '$theirResult'" >&2
      failed=1
      continue
   fi
   ratio="$(awk -v a="$oursMs" -v b="$theirMs" 'BEGIN { if (b < 1) b = 1; printf "%.2f", a / b }')"
   printf '| %-14s | %10s | %10s | %8s | %s\n' "$name" "$oursMs" "$theirMs" "$ratio" "$oursResult"
done
exit $failed
