#!/usr/bin/env bash
# Runs each script benchmark once in Kavrel and in Lua 5.4, checks that both print the same result
# and prints the time ratio (Kavrel / Lua). Times are measured inside each program, start-up excluded.
#
#    bench/script/run.sh [path/to/kavrel]      (default: build/bench/kavrel, a RelWithDebInfo build)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
kavrel="${1:-$root/build/bench/kavrel}"
lua="${LUA:-lua5.4}"

[ -x "$kavrel" ] || { echo "no kavrel program at $kavrel" >&2; exit 1; }
command -v "$lua" > /dev/null || { echo "no $lua (scripts/install-deps.sh installs it)" >&2; exit 1; }

# Prints the value after "<key> " on the last line that starts with it.
field() { grep "^$2 " <<< "$1" | tail -n 1 | cut -d' ' -f2-; }

failed=0
printf '| %-8s | %10s | %10s | %8s | %s\n' program "Kavrel ms" "Lua ms" ratio result
printf '|%s|%s|%s|%s|%s\n' ---------- ------------ ------------ ---------- --------
for name in fib loop concat method vars words; do
   ours="$("$kavrel" "$here/$name.cs" 2>&1)"
   theirs="$("$lua" "$here/$name.lua" 2>&1)"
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
   printf '| %-8s | %10s | %10s | %8s | %s\n' "$name" "$oursMs" "$theirMs" "$ratio" "$oursResult"
done
exit $failed
